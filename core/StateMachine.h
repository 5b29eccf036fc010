#pragma once
// TStateMachine<T>: the behaviour states of an owner of type T (the main loop,
// the dialog and fax boxes, the player, enemies and fairies).
//
// The owner holds the machine; the machine holds the current state and the
// next ("pending") one. Code asks for a change by setting the pending state;
// the change happens at the owner's switch point, just before the current
// state is updated: Exit of the old state, the new one learns its owner, Enter
// of the new state. Nothing else calls Enter or Exit, so every state sees its
// Enter and Exit in pairs and always at the same place in the frame.
//
// The machine does not own its states; they are usually members of the owner.
#include "core/Types.h"

template <typename T>
class TStateMachine {
 public:
  class TState {
   public:
    virtual void Enter() {}
    virtual void Update() {}
    virtual void Render() {}
    virtual void Exit() {}

    // The owner, set every time the machine switches into this state; null
    // before the first switch.
    T* Owner() const { return m_owner; }

   protected:
    TState() = default;
    // States are never deleted through this base, so it needs no virtual
    // destructor; protected keeps anyone from trying.
    ~TState() = default;
    TState(const TState&) = default;
    TState& operator=(const TState&) = default;

   private:
    friend class TStateMachine;
    T* m_owner = nullptr;
  };

  explicit TStateMachine(T* owner) : m_owner(owner) {}
  TStateMachine(const TStateMachine&) = delete;
  TStateMachine& operator=(const TStateMachine&) = delete;

  TState* CurrentState() const { return m_current; }
  TState* PendingState() const { return m_pending; }
  bool IsCurrent(const TState* state) const { return m_current == state; }

  // Asks for a change at the next switch point; a later request before that
  // point replaces an earlier one. Null cancels a request.
  void SetPendingState(TState* state) { m_pending = state; }

  // The switch point: when a state is pending, Exit of the current one (if
  // any), the pending one becomes current, learns its owner and Enters.
  // Returns whether it switched.
  bool SwitchToPending() {
    if (m_pending == nullptr) {
      return false;
    }
    if (m_current != nullptr) {
      m_current->Exit();
    }
    m_current = m_pending;
    m_pending = nullptr;
    m_current->m_owner = m_owner;
    m_current->Enter();
    return true;
  }

  // Update of the current state, without switching.
  void UpdateCurrent() {
    if (m_current != nullptr) {
      m_current->Update();
    }
  }

  // The usual step of an owner: switch when a state is pending, then update.
  void Update() {
    SwitchToPending();
    UpdateCurrent();
  }

  void Render() {
    if (m_current != nullptr) {
      m_current->Render();
    }
  }

 private:
  T* m_owner;
  TState* m_current = nullptr;
  TState* m_pending = nullptr;
};
