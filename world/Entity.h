#pragma once
// TEntity: the base of everything that lives in a level (player, enemies,
// fairies, collectables, elevators, triggers, decor). An entity registers
// itself with its world when constructed and is deleted only by the world:
// at the end of the step in which it set its remove flag, or when the world
// deletes all its entities.
//
//   class TStarEntity : public TEntity {
//    public:
//     static const TEntityType kType;
//     explicit TStarEntity(TEntityWorld* world) : TEntity(world, &kType) {}
//     void Update() override { ... if (collected) Remove(); }
//   };
#include "core/Types.h"
#include "core/Vector.h"

class TEntityWorld;

// The identity of one concrete entity class: each class owns one static
// object of this type and its address is the class's tag. Two entities are of
// the same class exactly when their tags are equal.
struct TEntityType {
  const char* name;
};
using TTypeTag = const TEntityType*;

// The player's tag lives here because the world looks the player up by it.
extern const TEntityType g_playerEntityType;

class TEntity {
 public:
  // Stores the tag, takes the next serial and registers with the world. A
  // full world refuses the entity (logged): it is then left detached and
  // marked removed, and its creator deletes it (see IsRegistered).
  TEntity(TEntityWorld* world, TTypeTag tag);
  TEntity(const TEntity&) = delete;
  TEntity& operator=(const TEntity&) = delete;
  // Only the world deletes entities, after detaching them; anything else is a
  // caller's error that sets the check flag.
  virtual ~TEntity();

  virtual TVec3 GetPosition() const;
  // An event by its hashed name (kId_Event_EndLevel, kId_Event_TouchedByFairy).
  virtual void OnEvent(uint32 eventId);
  virtual void Update();
  // pass: the renderer's pass number (TRenderer::kPassShadow for the shadow map).
  virtual void Render(int32 pass);
  virtual void RenderEffects(int32 pass);
  // Called with the debug colour set to opaque red.
  virtual void DebugRender();

  TTypeTag GetTypeTag() const { return m_typeTag; }
  bool IsA(TTypeTag tag) const { return m_typeTag == tag; }
  int32 GetSerial() const { return m_serial; }
  TEntityWorld* GetWorld() const { return m_owner; }
  bool IsRegistered() const { return m_owner != nullptr; }

  // Asks for deletion at the end of the current step; the entity is still
  // updated, tested for overlaps and rendered until then.
  void Remove() { m_remove = true; }
  bool IsRemoved() const { return m_remove; }

  // The serial the next entity will take. Serials count every entity ever
  // constructed in the program, starting with 1, so 0 never names an entity.
  static int32 PeekNextSerial();

 private:
  friend class TEntityWorld;

  TTypeTag m_typeTag;
  int32 m_serial;
  bool m_remove = false;
  TEntityWorld* m_owner;
};
