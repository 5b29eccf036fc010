#include <gtest/gtest.h>

#include <string>

#include "core/StateMachine.h"

namespace {

// An owner that records what its states do, in order.
struct TOwner {
  TStateMachine<TOwner> machine{this};
  std::string trace;
};

class TRecordingState : public TStateMachine<TOwner>::TState {
 public:
  explicit TRecordingState(char name) : m_name(name) {}
  void Enter() override { Record('+'); }
  void Update() override {
    Record('u');
    if (m_nextOnUpdate != nullptr) {
      Owner()->machine.SetPendingState(m_nextOnUpdate);
    }
  }
  void Render() override { Record('r'); }
  void Exit() override { Record('-'); }

  TStateMachine<TOwner>::TState* m_nextOnUpdate = nullptr;

 private:
  void Record(char what) {
    ASSERT_NE(Owner(), nullptr);
    Owner()->trace += what;
    Owner()->trace += m_name;
    Owner()->trace += ' ';
  }
  char m_name;
};

TEST(StateMachine, SwitchesOnlyAtTheSwitchPointExitBeforeEnter) {
  TOwner owner;
  TRecordingState a('A');
  TRecordingState b('B');
  EXPECT_EQ(a.Owner(), nullptr);

  owner.machine.Update();  // nothing current, nothing pending
  owner.machine.Render();
  EXPECT_EQ(owner.trace, "");

  owner.machine.SetPendingState(&a);
  EXPECT_EQ(owner.machine.CurrentState(), nullptr);  // not before the switch point
  owner.machine.Update();
  EXPECT_EQ(a.Owner(), &owner);
  EXPECT_TRUE(owner.machine.IsCurrent(&a));
  EXPECT_EQ(owner.machine.PendingState(), nullptr);

  // A state that asks for a change in its update keeps running this frame;
  // the change happens at the next switch point.
  a.m_nextOnUpdate = &b;
  owner.machine.Update();
  owner.machine.Render();
  owner.machine.Update();
  owner.machine.Render();
  EXPECT_EQ(owner.trace, "+A uA uA rA -A +B uB rB ");
}

TEST(StateMachine, LaterRequestReplacesEarlierAndSwitchAloneDoesNotUpdate) {
  TOwner owner;
  TRecordingState a('A');
  TRecordingState b('B');
  owner.machine.SetPendingState(&a);
  owner.machine.SetPendingState(&b);
  EXPECT_TRUE(owner.machine.SwitchToPending());
  EXPECT_FALSE(owner.machine.SwitchToPending());
  EXPECT_EQ(owner.trace, "+B ");
  EXPECT_EQ(a.Owner(), nullptr);

  // Re-entering the current state runs its Exit and Enter again.
  owner.machine.SetPendingState(&b);
  owner.machine.Update();
  EXPECT_EQ(owner.trace, "+B -B +B uB ");
}

}  // namespace
