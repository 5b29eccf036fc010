/*
 * Collects textured quads into entries, each with its own material, vertex buffer and index
 * buffer, and draws every used entry with one call. A fill runs Begin, AddEntry, the AddQuad calls
 * and End; AddEntry locks the entry's buffers and End unlocks them. Draw can then be repeated
 * without refilling. To recolour quads in place, Lock, SetQuadColour and Unlock reopen the same
 * buffers and keep their counts. m_filling and m_locked keep the two modes apart, and
 * m_usedEntries tells how many entries the last fill took.
 */
#include "media/QuadBatch.h"

#include "core/Memory.h"
#include "media/Renderer.h"

// ---------------------------------------------------------------------------
// TQuadBatchEntry

TQuadBatchEntry& TQuadBatchEntry::operator=(TQuadBatchEntry&& other) noexcept {
  if (this != &other) {
    // Frees this entry's own buffers before their pointers are overwritten. The self test matters,
    // since moving an entry onto itself would destroy what it is about to take.
    Destroy();
    Take(other);
  }
  return *this;
}

// Entries own device buffers: moving one (when the entry array grows) hands
// them over instead of sharing them.
void TQuadBatchEntry::Take(TQuadBatchEntry& other) {
  indexBuffer = other.indexBuffer;
  indices = other.indices;
  indexCapacity = other.indexCapacity;
  indexCount = other.indexCount;
  vertexBuffer = other.vertexBuffer;
  vertices = other.vertices;
  vertexCapacity = other.vertexCapacity;
  vertexCount = other.vertexCount;
  material = other.material;
  // The source is left empty, so destroying it later does not free the buffers that now belong
  // here.
  other.indexBuffer = nullptr;
  other.indices = nullptr;
  other.indexCapacity = other.indexCount = 0;
  other.vertexBuffer = nullptr;
  other.vertices = nullptr;
  other.vertexCapacity = other.vertexCount = 0;
  other.material.Release();
}

void TQuadBatchEntry::Allocate(int32 quads, bool reset) {
  TRenderer& renderer = TRenderer::Instance();
  // Buffers of the right size are reused from fill to fill. The null test that follows depends on
  // DestroyBuffer clearing the pointer it is given.
  if (indexBuffer != nullptr && indexBuffer->GetElementCount() != 6 * quads) {
    renderer.DestroyBuffer(indexBuffer);
  }
  if (indexBuffer == nullptr) {
    indexBuffer = renderer.CreateIndexBuffer(6 * quads, 4 * quads);
  }
  if (vertexBuffer != nullptr && vertexBuffer->GetElementCount() != 4 * quads) {
    renderer.DestroyBuffer(vertexBuffer);
  }
  if (vertexBuffer == nullptr) {
    vertexBuffer = renderer.CreateVertBuffer(4 * quads);
  }
  // A lock that yields no memory gives a capacity of 0, so EntryWithRoomForQuad turns quads away
  // instead of writing through null.
  indices = static_cast<uint16*>(indexBuffer->Lock().data);
  indexCapacity = indices != nullptr ? indexBuffer->GetElementCount() : 0;
  vertices = static_cast<TVert*>(vertexBuffer->Lock().data);
  vertexCapacity = vertices != nullptr ? vertexBuffer->GetElementCount() : 0;
  if (reset) {
    indexCount = 0;
    vertexCount = 0;
  }
  // A buffer that lost its storage (a device reset since the last fill) holds
  // none of the old quads.
  if (indexCount > indexCapacity || vertexCount > vertexCapacity) {
    indexCount = 0;
    vertexCount = 0;
  }
}

void TQuadBatchEntry::Unlock() {
  if (indexBuffer != nullptr) {
    indexBuffer->Unlock();
    // DrawIndexed is handed only the index buffer, so the counts of what was really filled have to
    // travel with it; the buffer itself is sized for a full entry.
    indexBuffer->SetUsedCount(indexCount);
    indexBuffer->SetVertexCount(vertexCount);
  }
  if (vertexBuffer != nullptr) {
    vertexBuffer->Unlock();
  }
}

void TQuadBatchEntry::Draw() {
  if (vertexCount == 0 || indexCount == 0) {
    return;
  }
  TRenderer& renderer = TRenderer::Instance();
  renderer.SetMaterial(material);
  renderer.SetQuadVertexBuffer(vertexBuffer);
  renderer.DrawIndexed(indexBuffer);
}

void TQuadBatchEntry::Destroy() {
  TRenderer& renderer = TRenderer::Instance();
  if (indexBuffer != nullptr) {
    renderer.DestroyBuffer(indexBuffer);
  }
  if (vertexBuffer != nullptr) {
    renderer.DestroyBuffer(vertexBuffer);
  }
  indices = nullptr;
  vertices = nullptr;
  indexCapacity = indexCount = 0;
  vertexCapacity = vertexCount = 0;
  material.Release();
}

// Makes no room check of its own; callers come through EntryWithRoomForQuad. The order counts from
// the quad's first vertex: for the third quad n is 8, so 0, 1, 3, 1, 2, 3 becomes 8, 9, 11, 9, 10,
// 11.
void TQuadBatchEntry::AppendQuad(const TVert quad[4], const uint16 order[6]) {
  const int32 n = vertexCount;
  for (int32 k = 0; k < 4; ++k) {
    vertices[n + k] = quad[k];
  }
  for (int32 k = 0; k < 6; ++k) {
    indices[indexCount + k] = uint16(n + order[k]);
  }
  vertexCount += 4;
  indexCount += 6;
}

bool TQuadBatchEntry::IsWritable() const {
  // The pointers alone prove nothing, because Unlock leaves them set to memory that is no longer
  // mapped; the buffers have to be asked as well.
  return indices != nullptr && vertices != nullptr && indexBuffer->IsLocked() && vertexBuffer->IsLocked();
}

// ---------------------------------------------------------------------------
// TQuadBatch

TQuadBatch::TQuadBatch() { MatrixIdentity(m_matrix); }

TQuadBatch::~TQuadBatch() {
  // Nothing may stay locked or hold a material when the buffers go.
  if (m_filling) {
    End();
  }
  if (m_locked) {
    Unlock();
  }
  m_entries.Clear();
}

void TQuadBatch::Init(int32 entryCount, int32 quadsPerEntry) {
  if (!Check(entryCount >= 0)) {
    entryCount = 0;
  }
  if (!Check(quadsPerEntry >= 0 && quadsPerEntry <= kMaxQuadsPerEntry)) {
    // Indices are 16 bits wide, so the number of vertices in an entry has to stay bounded.
    quadsPerEntry = quadsPerEntry < 0 ? 0 : kMaxQuadsPerEntry;
  }
  m_quadsPerEntry = quadsPerEntry;
  if (m_entries.Count() != entryCount) {
    m_entries.SetCount(entryCount);
  }
  m_usedEntries = 0;
  m_filling = 0;
  m_locked = 0;
}

void TQuadBatch::Begin() {
  Check(!m_filling && !m_locked);
  m_filling = 1;
  m_usedEntries = 0;
  for (TQuadBatchEntry& entry : m_entries) {
    entry.material.Release();
  }
  // The matrix starts afresh with each fill, but the clip box carries over until it is set or
  // cleared.
  MatrixIdentity(m_matrix);
}

int32 TQuadBatch::AddEntry(const TMaterial& material) {
  Check(m_filling && !m_locked);
  if (!Check(m_usedEntries < m_entries.Count())) {
    // A caller may pass this -1 on to AddQuad: WritableEntry refuses it and the quad is dropped.
    return -1;
  }
  TQuadBatchEntry& entry = m_entries[m_usedEntries];
  entry.material = material;
  entry.Allocate(m_quadsPerEntry, true);
  return m_usedEntries++;
}

TQuadBatchEntry* TQuadBatch::WritableEntry(int32 entry) {
  if (!Check(entry >= 0 && entry < m_usedEntries)) {
    return nullptr;
  }
  TQuadBatchEntry& e = m_entries[entry];
  // Outside Begin/End and Lock/Unlock the buffers' memory is not ours to write.
  if (!Check(e.IsWritable())) {
    return nullptr;
  }
  return &e;
}

TQuadBatchEntry* TQuadBatch::EntryWithRoomForQuad(int32 entry) {
  TQuadBatchEntry* e = WritableEntry(entry);
  if (e == nullptr || e->vertexCount >= e->vertexCapacity || e->indexCount + 6 > e->indexCapacity) {
    return nullptr;
  }
  return e;
}

void TQuadBatch::AddQuad(int32 entry, const TVec3& minimum, const TVec3& maximum, const TVec2& uvMinimum,
                         const TVec2& uvMaximum, uint32 color) {
  Check(m_filling && !m_locked);
  TQuadBatchEntry* e = EntryWithRoomForQuad(entry);
  if (e == nullptr) {
    return;
  }
  TVec3 a = minimum;
  TVec3 b = maximum;
  TVec2 uvA = uvMinimum;
  TVec2 uvB = uvMaximum;
  if (IsClipping()) {
    // The box is compared with the corners as given, before m_matrix moves them. Only a quad
    // wholly beyond one side is dropped here.
    if (a.x > m_clipMax.x || a.y > m_clipMax.y || a.z > m_clipMax.z || b.x < m_clipMin.x || b.y < m_clipMin.y ||
        b.z < m_clipMin.z) {
      return;
    }
    // A quad without width or height would divide by zero in the texture step below.
    if (b.x == a.x || b.y == a.y) {
      return;
    }
    const TVec3 a2 = {a.x > m_clipMin.x ? a.x : m_clipMin.x, a.y > m_clipMin.y ? a.y : m_clipMin.y,
                      a.z > m_clipMin.z ? a.z : m_clipMin.z};
    const TVec3 b2 = {b.x < m_clipMax.x ? b.x : m_clipMax.x, b.y < m_clipMax.y ? b.y : m_clipMax.y,
                      b.z < m_clipMax.z ? b.z : m_clipMax.z};
    // Texture coordinates move with the cut edges, in proportion to the
    // unclipped quad.
    const float w = b.x - a.x;
    const float h = b.y - a.y;
    // With x from 0 to 10, u from 0 to 1 and a clip box from 4 to 8, the left edge gets 0 - 1 * (0
    // - 4) / 10 = 0.4 and the right edge 1 - 1 * (10 - 8) / 10 = 0.8.
    uvA.x = uvMinimum.x - (uvMaximum.x - uvMinimum.x) * (a.x - a2.x) / w;
    uvB.x = uvMaximum.x - (uvMaximum.x - uvMinimum.x) * (b.x - b2.x) / w;
    uvA.y = uvMinimum.y - (uvMaximum.y - uvMinimum.y) * (a.y - a2.y) / h;
    uvB.y = uvMaximum.y - (uvMaximum.y - uvMinimum.y) * (b.y - b2.y) / h;
    a = a2;
    b = b2;
  }
  // The two corners between minimum and maximum take the middle depth, which keeps the four in one
  // plane: depths 0 and 2 give 0, 1, 2, 1.
  const float zMiddle = (a.z + b.z) / 2.0f;
  const TVec3 corners[4] = {{a.x, a.y, a.z}, {a.x, b.y, zMiddle}, {b.x, b.y, b.z}, {b.x, a.y, zMiddle}};
  const TVec2 uvs[4] = {{uvA.x, uvA.y}, {uvA.x, uvB.y}, {uvB.x, uvB.y}, {uvB.x, uvA.y}};
  TVert quad[4];
  for (int32 k = 0; k < 4; ++k) {
    const TVec3 p = Vec3TransformCoord(corners[k], m_matrix);
    quad[k] = TVert{p.x, p.y, p.z, color, uvs[k].x, uvs[k].y};
  }
  // Both triangles clockwise for y up: (min, top-left, right-bottom) and
  // (top-left, max, right-bottom).
  static const uint16 kOrder[6] = {0, 1, 3, 1, 2, 3};
  e->AppendQuad(quad, kOrder);
}

void TQuadBatch::AddQuadVertices(int32 entry, const TVert vertices[4]) {
  Check(m_filling);
  TQuadBatchEntry* e = EntryWithRoomForQuad(entry);
  if (e == nullptr) {
    return;
  }
  TVert moved[4];
  for (int32 k = 0; k < 4; ++k) {
    moved[k] = vertices[k];
    const TVec3 p = Vec3TransformCoord(TVec3{vertices[k].x, vertices[k].y, vertices[k].z}, m_matrix);
    moved[k].x = p.x;
    moved[k].y = p.y;
    moved[k].z = p.z;
  }
  // Tests the moved corners and cuts nothing: the quad is dropped only when all four lie beyond
  // the same side of the box, and otherwise goes in whole.
  if (IsClipping()) {
    const float TVert::*axes[3] = {&TVert::x, &TVert::y, &TVert::z};
    const float mins[3] = {m_clipMin.x, m_clipMin.y, m_clipMin.z};
    const float maxs[3] = {m_clipMax.x, m_clipMax.y, m_clipMax.z};
    for (int32 axis = 0; axis < 3; ++axis) {
      int32 below = 0;
      int32 above = 0;
      for (const TVert& v : moved) {
        below += v.*axes[axis] < mins[axis] ? 1 : 0;
        above += v.*axes[axis] > maxs[axis] ? 1 : 0;
      }
      if (below == 4 || above == 4) {
        return;
      }
    }
  }
  // Both triangles share the diagonal from vertex 0 to vertex 2, so the caller must give the
  // corners in order round the outline.
  static const uint16 kOrder[6] = {0, 1, 2, 0, 2, 3};
  e->AppendQuad(moved, kOrder);
}

void TQuadBatch::End() {
  Check(m_filling && !m_locked);
  // Only used entries were locked by AddEntry.
  for (int32 i = 0; i < m_usedEntries; ++i) {
    m_entries[i].Unlock();
  }
  m_filling = 0;
}

void TQuadBatch::Lock() {
  Check(!m_filling && !m_locked);
  for (TQuadBatchEntry& entry : m_entries) {
    // Passing false keeps the counts, so the quads of the last fill stay and can be recoloured.
    // Unused entries are locked too, and Unlock goes over the same full set.
    entry.Allocate(m_quadsPerEntry, false);
  }
  m_locked = 1;
}

void TQuadBatch::SetQuadColour(int32 entry, int32 quad, uint32 color) {
  Check(m_locked && !m_filling);
  TQuadBatchEntry* e = WritableEntry(entry);
  // Quads are numbered as they were appended, so one that was clipped away or found no room takes
  // no number. With 12 vertices the valid numbers are 0 to 2, and quad 2 covers vertices 8 to 11.
  if (e == nullptr || quad < 0 || quad >= e->vertexCount / 4) {
    return;
  }
  for (int32 k = 0; k < 4; ++k) {
    e->vertices[4 * quad + k].color = color;
  }
}

void TQuadBatch::Unlock() {
  Check(m_locked && !m_filling);
  for (TQuadBatchEntry& entry : m_entries) {
    entry.Unlock();
  }
  m_locked = 0;
}

void TQuadBatch::Draw(const TMatrix& world) {
  Check(!m_filling);
  // Applies on top of m_matrix, which is already worked into the stored vertices.
  TRenderer::Instance().SetWorldMatrix(world);
  for (int32 i = 0; i < m_usedEntries; ++i) {
    m_entries[i].Draw();
  }
}

void TQuadBatch::SetClipBox(const TVec3& minimum, const TVec3& maximum) {
  m_clipMin = minimum;
  m_clipMax = maximum;
}

// An inside-out box stands for no clipping, as IsClipping needs minimum <= maximum on all three
// axes. A box of no thickness still clips.
void TQuadBatch::ClearClipBox() { SetClipBox({FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}); }

bool TQuadBatch::IsClipping() const {
  return m_clipMin.x <= m_clipMax.x && m_clipMin.y <= m_clipMax.y && m_clipMin.z <= m_clipMax.z;
}
