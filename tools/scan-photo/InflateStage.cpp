#include "tools/scan-photo/InflateStage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "capture/Ballooner.h"
#include "core/Matrix.h"
#include "media/MeshVertex.h"
#include "media/Scene.h"
#include "platform/Clock.h"
#include "tools/scan-photo/JsonWriter.h"
#include "tools/scan-photo/ScanStages.h"

namespace {

// The page's -1..1 units scaled to 20 body units each. The inflation's depth
// does not follow the transform (it is 0.02 of the medial radius in pixels),
// so this scale sets the body's proportions: a drawn disc comes out about
// half as deep as it is wide, a balloon rather than a pancake or a pillar.
constexpr float kPageToBody = 20.0f;

// Wavefront OBJ of the body. The body lives in the game's left-handed space
// (x right, y up, z away from the viewer), whose clockwise front faces have
// their cross-product normals pointing out; OBJ viewers look from +z in a
// right-handed space and take counter-clockwise faces as front. z is mirrored
// so that the drawn (front) half faces the viewer as it did on the page, and
// a mirror reverses every face's turn, so each face's last two corners are
// swapped to keep the faces pointing out. Texture v runs up in OBJ, down in
// the game.
// On failure puts the system's reason into reason.
bool WriteObj(const char* path, const TSceneMesh& body, TString& reason) {
  FILE* file = std::fopen(path, "w");
  if (file == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  std::fprintf(file, "# Inflated body: %i vertices, %i triangles; front half white, back half colour 0\n",
               body.vertices.Count(), body.subMeshes[0].indices.Count() / 3);
  std::fprintf(file, "o Body\n");
  for (const TVertWithNorm& v : body.vertices) {
    std::fprintf(file, "v %.6f %.6f %.6f\n", v.x, v.y, -v.z);
  }
  for (const TVertWithNorm& v : body.vertices) {
    std::fprintf(file, "vt %.6f %.6f\n", v.u, 1.0f - v.v);
  }
  for (const TVertWithNorm& v : body.vertices) {
    std::fprintf(file, "vn %.6f %.6f %.6f\n", v.nx, v.ny, -v.nz);
  }
  const TArray<uint16>& indices = body.subMeshes[0].indices;
  for (int32 i = 0; i + 2 < indices.Count(); i += 3) {
    const int32 a = indices[i] + 1, b = indices[i + 2] + 1, c = indices[i + 1] + 1;
    std::fprintf(file, "f %i/%i/%i %i/%i/%i %i/%i/%i\n", a, a, a, b, b, b, c, c, c);
  }
  const bool written = std::ferror(file) == 0;
  const int writeCode = errno;
  if (std::fclose(file) != 0 || !written) {
    reason = std::strerror(!written ? writeCode : errno);
    return false;
  }
  return true;
}

TMatrix PageToBody() {
  TMatrix m = g_identityMatrix;
  m.m[0][0] = kPageToBody;
  m.m[1][1] = kPageToBody;
  return m;
}

}  // namespace

TStageResult RunInflate(TScanContext& context) {
  TInflateResult& result = context.inflate;
  if (!context.inflateRequested) {
    return TStageResult::kContinue;
  }
  result.ran = true;
  const int32 size = TScanContext::kPageSize;
  TArray<TVec2> frame;
  frame.Append({0.0f, 0.0f});
  frame.Append({float(size), 0.0f});
  frame.Append({float(size), float(size)});
  frame.Append({0.0f, float(size)});

  TSceneMesh body;
  body.name = "Body";
  body.subMeshes.SetCount(1);
  TArray<TVec3> referencePoints;
  const int64 start = platform::PerfCounter();
  result.inflated = TBallooner::Balloon(referencePoints, size, size,
                                        std::span<const uint8>(context.mask.Data(), size_t(context.mask.Count())),
                                        frame, PageToBody(), body);
  result.milliseconds = MillisecondsSince(start);
  if (!result.inflated) {
    return TStageResult::kContinue;
  }
  result.vertices = body.vertices.Count();
  result.triangles = body.subMeshes[0].indices.Count() / 3;
  const TString path = context.outDir + "/body.obj";
  TString reason;
  if (!WriteObj(path.CStr(), body, reason)) {
    context.error = TString::Formatted("cannot write \"%s\": %s", path.CStr(), reason.CStr());
    return TStageResult::kFailed;
  }
  result.bodyPath = path;
  return TStageResult::kContinue;
}

void ReportInflate(const TScanContext& context, TJsonWriter& json) {
  const TInflateResult& result = context.inflate;
  if (!result.ran) {
    return;
  }
  json.BeginObject("body");
  json.Bool(result.inflated, "inflated");
  json.Int(result.vertices, "vertices");
  json.Int(result.triangles, "triangles");
  json.Number(result.milliseconds, "inflate_ms");
  if (result.inflated) {
    json.String(result.bodyPath.CStr(), "obj");
  } else {
    json.Null("obj");
  }
  json.EndObject();
}
