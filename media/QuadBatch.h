#pragma once
// TQuadBatch: the drawing tool of everything flat (menus, dialogs, the HUD,
// text, the cursor, the fade, the sketch pad, the capture views, the video
// frame, the printable page's icons).
//
// A batch holds a fixed number of entries; each entry owns one material and
// one pair of device buffers sized for a fixed number of quads, and Draw
// issues one indexed draw per entry. The owner's frame:
//
//   batch.Init(2, 200);                       // once
//   batch.Begin();                            // whenever the content changes
//   batch.SetClipBox(min, max);               // optional, before the adds
//   int32 e = batch.AddEntry(material);
//   batch.AddQuad(e, {0, 0, 0}, {64, 64, 0}, {0, 1}, {1, 0}, 0xffffffff);
//   batch.End();
//   batch.Draw(world);                        // every frame
//
// Owners that only recolour quads (highlights, blinking, the fade) use Lock,
// SetQuadColour and Unlock instead of refilling. Game thread only.
#include <cfloat>

#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/DeviceBuffer.h"
#include "media/Material.h"

class TQuadBatchEntry {
 public:
  TQuadBatchEntry() = default;
  ~TQuadBatchEntry() { Destroy(); }
  TQuadBatchEntry(TQuadBatchEntry&& other) noexcept { Take(other); }
  TQuadBatchEntry& operator=(TQuadBatchEntry&& other) noexcept;
  TQuadBatchEntry(const TQuadBatchEntry&) = delete;
  TQuadBatchEntry& operator=(const TQuadBatchEntry&) = delete;

  // Makes (or keeps, when the size matches) buffers for that many quads and
  // locks them; with reset the entry becomes empty.
  void Allocate(int32 quads, bool reset);
  // Unlocks both buffers and tells the index buffer what to draw.
  void Unlock();
  // One indexed draw with the entry's material; nothing when it is empty.
  void Draw();
  // Destroys the buffers and releases the material.
  void Destroy();
  bool IsWritable() const;
  // Writes one quad's vertices after the used ones and its six indices in
  // that order; the caller has checked the entry is writable with room.
  void AppendQuad(const TVert quad[4], const uint16 order[6]);

  TIndexBuffer* indexBuffer = nullptr;
  uint16* indices = nullptr;  // valid while locked
  int32 indexCapacity = 0;
  int32 indexCount = 0;
  TVertBuffer* vertexBuffer = nullptr;
  TVert* vertices = nullptr;  // valid while locked
  int32 vertexCapacity = 0;
  int32 vertexCount = 0;
  TMaterial material;

 private:
  void Take(TQuadBatchEntry& other);
};

class TQuadBatch {
 public:
  // 16-bit indices reach 65536 vertices: 16384 quads an entry.
  static constexpr int32 kMaxQuadsPerEntry = 16384;

  TQuadBatch();
  ~TQuadBatch();
  TQuadBatch(const TQuadBatch&) = delete;
  TQuadBatch& operator=(const TQuadBatch&) = delete;

  void Init(int32 entryCount, int32 quadsPerEntry);

  // Starts refilling: every entry is free again (its buffers are kept), the
  // batch matrix is the identity.
  void Begin();
  // Takes the next entry for a material; -1 (and the check flag) when all
  // are in use. Quads added to -1 are dropped.
  int32 AddEntry(const TMaterial& material);
  // A rectangle from its minimum to its maximum corner, with the texture
  // coordinates at those corners. When the clip box is on, a quad outside it
  // or of zero width or height is dropped and one across its edges is cut,
  // its texture coordinates in proportion.
  void AddQuad(int32 entry, const TVec3& minimum, const TVec3& maximum, const TVec2& uvMinimum,
               const TVec2& uvMaximum, uint32 color);
  // Four free vertices drawn as (0 1 2, 0 2 3). The clip box drops the quad
  // only when all four lie beyond one of its faces; it never cuts it.
  void AddQuadVertices(int32 entry, const TVert vertices[4]);
  void End();

  // Recolouring without refilling.
  void Lock();
  void SetQuadColour(int32 entry, int32 quad, uint32 color);
  void Unlock();

  // The matrix becomes the renderer's world matrix; then one draw per used entry.
  void Draw(const TMatrix& world);

  // Clipping is on while the minimum is at most the maximum on every axis;
  // the default box (minimum +FLT_MAX, maximum -FLT_MAX) switches it off.
  void SetClipBox(const TVec3& minimum, const TVec3& maximum);
  void ClearClipBox();
  bool IsClipping() const;
  const TVec3& GetClipMin() const { return m_clipMin; }
  const TVec3& GetClipMax() const { return m_clipMax; }

  // Applied to every vertex position as it is added.
  void SetMatrix(const TMatrix& matrix) { m_matrix = matrix; }
  const TMatrix& GetMatrix() const { return m_matrix; }

  bool IsFilling() const { return m_filling != 0; }
  bool IsLocked() const { return m_locked != 0; }
  int32 GetEntryCount() const { return m_entries.Count(); }
  int32 GetQuadsPerEntry() const { return m_quadsPerEntry; }
  int32 GetUsedEntries() const { return m_usedEntries; }
  const TQuadBatchEntry& GetEntry(int32 index) const { return m_entries[index]; }

 private:
  // The entry quads may be written to: taken since Begin and locked.
  TQuadBatchEntry* WritableEntry(int32 entry);
  // The same, when it also has room for one more quad.
  TQuadBatchEntry* EntryWithRoomForQuad(int32 entry);

  TVec3 m_clipMin = {FLT_MAX, FLT_MAX, FLT_MAX};
  TVec3 m_clipMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  int32 m_quadsPerEntry = 0;
  uint8 m_filling = 0;
  uint8 m_locked = 0;
  TMatrix m_matrix;
  int32 m_usedEntries = 0;
  TArray<TQuadBatchEntry> m_entries;
};
