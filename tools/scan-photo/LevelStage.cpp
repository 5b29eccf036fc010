/*
 * Builds a game level from the scanned page and a marker file, then measures it and writes it out
 * as two OBJ files. RunLevel needs the mask and the region tree that earlier stages left in the
 * context; it reads the markers, makes sure a renderer is open, runs TPlatforms::Build and copies
 * the figures into context.level, from which ReportLevel later writes the JSON. A build that fails
 * is a result and not an error: the run goes on and the report carries the reason. The stage
 * itself fails only when the marker file cannot be read, the device cannot be opened or an OBJ
 * file cannot be written.
 */
#include "tools/scan-photo/LevelStage.h"

#include <cstdio>
#include <memory>

#include "core/Log.h"
#include "core/Matrix.h"
#include "core/Xml.h"
#include "media/Renderer.h"
#include "media/Texture.h"
#include "platform/Clock.h"
#include "tools/scan-photo/JsonWriter.h"
#include "tools/scan-photo/ScanStages.h"
#include "world/Platforms.h"
#include "world/Task.h"

namespace {

// The level's page-to-world matrix: the capture's page matrix diag(4, 1,
// 4.8) scaled by (15, 1, 15) with its translation kept.
TMatrix LevelPageMatrix() {
  TMatrix page = g_identityMatrix;
  page.m[0][0] = 4.0f;
  page.m[2][2] = 4.8f;
  // The result is diag(60, 1, 72): 4 x 15 across, 4.8 x 15 along, and heights left at their own
  // scale. The translation is still the identity's zero.
  MatrixScaleKeepTranslation(page, TVec3{15.0f, 1.0f, 15.0f});
  return page;
}

// Writes the used vertices and triangles of a mesh as one OBJ object placed
// by a matrix; vertex numbers continue from `base`, which grows.
void WriteObject(FILE* file, const char* name, const TDynamicMesh& mesh, const TMatrix& world, int32& base) {
  // Nothing is written here, so base must stay as it is for the next object's numbers to fit.
  if (mesh.vertexBuffer == nullptr) {
    return;
  }
  const int32 count = mesh.vertexBuffer->GetUsedCount();
  const TVertWithNorm* v = mesh.vertexBuffer->Elements();
  std::fprintf(file, "o %s\n", name);
  for (int32 i = 0; i < count; ++i) {
    const TVec3 p = Vec3TransformCoord(TVec3{v[i].x, v[i].y, v[i].z}, world);
    std::fprintf(file, "v %.4f %.4f %.4f\n", double(p.x), double(p.y), double(p.z));
  }
  for (const TDynamicMesh::TSubMesh& sub : mesh.subMeshes) {
    if (sub.indices == nullptr) {
      continue;
    }
    const uint16* index = sub.indices->Elements();
    for (int32 i = 0; i + 2 < sub.indices->GetUsedCount(); i += 3) {
      // Triangles with a corner beyond the used vertices are dropped: in the file such a number
      // would point into the next object's vertices or past the end.
      if (index[i] < count && index[i + 1] < count && index[i + 2] < count) {
        // OBJ numbers vertices from 1 through the whole file, not per object. With 100 vertices
        // already written, index 0 of this mesh becomes 101.
        std::fprintf(file, "f %i %i %i\n", base + index[i] + 1, base + index[i + 1] + 1, base + index[i + 2] + 1);
      }
    }
  }
  // Grows by every vertex written, whether or not a triangle uses it.
  base += count;
}

// Counts three used indices as one triangle over all submeshes; those without an index buffer add
// nothing. WriteObject may write fewer faces, as it skips triangles whose corners are out of
// range.
int32 Triangles(const TDynamicMesh& mesh) {
  int32 triangles = 0;
  for (const TDynamicMesh::TSubMesh& sub : mesh.subMeshes) {
    triangles += sub.indices != nullptr ? sub.indices->GetUsedCount() / 3 : 0;
  }
  return triangles;
}

bool WriteLevel(const TString& path, const TPlatforms& platforms) {
  FILE* file = std::fopen(path.CStr(), "w");
  if (file == nullptr) {
    return false;
  }
  // One counter runs through all the objects, so each WriteObject call has to follow the previous
  // one in the same file.
  int32 base = 0;
  char name[64];
  for (int32 i = 0; i < platforms.platformCount; ++i) {
    std::snprintf(name, sizeof(name), "platform_%i", i);
    WriteObject(file, name, platforms.platforms[i].mesh, g_identityMatrix, base);
  }
  // The pole and base meshes are shared by all columns, so each column writes its own copy placed
  // by its own matrices. Platforms and ground have meshes of their own and are written with the
  // coordinates they hold.
  for (int32 k = 0; k < platforms.columnCount; ++k) {
    if (platforms.poleMesh != nullptr) {
      std::snprintf(name, sizeof(name), "column_%i_pole", k);
      WriteObject(file, name, *platforms.poleMesh, platforms.columns[k].top, base);
    }
    if (platforms.baseMesh != nullptr) {
      std::snprintf(name, sizeof(name), "column_%i_base", k);
      WriteObject(file, name, *platforms.baseMesh, platforms.columns[k].base, base);
    }
  }
  WriteObject(file, "ground", platforms.groundMesh, g_identityMatrix, base);
  return std::fclose(file) == 0;
}

bool WriteCollision(const TString& path, const TResSceneCollision& grid) {
  FILE* file = std::fopen(path.CStr(), "w");
  if (file == nullptr) {
    return false;
  }
  std::fprintf(file, "o collision\n");
  for (const TVec3& p : grid.vertices) {
    std::fprintf(file, "v %.4f %.4f %.4f\n", double(p.x), double(p.y), double(p.z));
  }
  // Collision triangles point at their vertices instead of numbering them. The distance from the
  // first element gives the index back: a pointer to element 7 is written as 8. This holds only
  // while the pointers still refer to this very array.
  const TVec3* first = grid.vertices.IsEmpty() ? nullptr : grid.vertices.Data();
  // The bound is the number of triangles built, not the size of the triangle array.
  for (int32 t = 0; t < grid.trianglesBuilt; ++t) {
    const TCollisionTriangle& triangle = grid.triangles[t];
    std::fprintf(file, "f %i %i %i\n", int32(triangle.vertices[0] - first) + 1,
                 int32(triangle.vertices[1] - first) + 1, int32(triangle.vertices[2] - first) + 1);
  }
  return std::fclose(file) == 0;
}

// The index of a platform's marker in the file: the first marker equal to
// the copy the platform keeps.
int32 MarkerIndex(const TMarkerArray& markers, const TMarker& marker) {
  // Plain equality is enough because the platform holds a copy and not a computed value. Two
  // identical markers in the file both report the lower index, and -1 means that no marker
  // matches.
  for (int32 i = 0; i < markers.count; ++i) {
    const TMarker& m = markers.markers[i];
    if (m.type == marker.type && m.x == marker.x && m.y == marker.y && m.height0 == marker.height0 &&
        m.height1 == marker.height1 && m.angle == marker.angle) {
      return i;
    }
  }
  return -1;
}

}  // namespace

TStageResult RunLevel(TScanContext& context) {
  TLevelResult& result = context.level;
  // Without a marker file the stage is skipped; ran stays false, and ReportLevel then adds nothing
  // to the report.
  if (context.levelMarkersPath.IsEmpty()) {
    return TStageResult::kContinue;
  }
  result.ran = true;
  result.jetpack = context.jetpack;

  TRefPtr<TResXml> xml = LoadXmlFile(context.levelMarkersPath);
  if (!xml) {
    context.error = TString::Formatted("cannot read the marker file \"%s\"", context.levelMarkersPath.CStr());
    return TStageResult::kFailed;
  }
  TTask task;
  task.ReadMarkers(xml->GetRoot());
  result.markerCount = task.markers.count;

  // The level builds on the device the game would use; here the null one.
  TRenderer& renderer = TRenderer::Instance();
  // A renderer that is already open is used as it stands; the null device is opened only when
  // there is none.
  if (!renderer.IsOpened() && !renderer.InitNull(800, 600)) {
    context.error = "cannot open the null device";
    return TStageResult::kFailed;
  }
  // One byte per pixel, so the mask must already hold kPageSize x kPageSize values when this stage
  // runs.
  TRefPtr<TResTexture> mask(new TResTexture(renderer.CreateTexture(
      TEXFMT_L8, TEXKIND_FILE, TScanContext::kPageSize, TScanContext::kPageSize, context.mask.Data())));
  {
    // The platforms live in an inner block so that they are destroyed before the mask texture is
    // released below; Build receives only a bare pointer to that texture.
    auto platforms = std::make_unique<TPlatforms>();
    platforms->LoadPlanet("planet.sce");
    const int64 start = platform::PerfCounter();
    result.built = platforms->Build(LevelPageMatrix(), mask.Get(), task.markers.markers, task.markers.count,
                                    context.regions.root, context.jetpack);
    result.milliseconds = MillisecondsSince(start);

    // Filled in after a failed build too, so the report shows the platforms the build had counted
    // by then. A platform with no region gets area 0, and one with no vertex buffer gets 0
    // vertices.
    for (int32 i = 0; i < platforms->platformCount; ++i) {
      const TPlatforms::TPlatform& p = platforms->platforms[i];
      TLevelPlatformReport& report = result.platforms.AppendNew();
      report.marker = MarkerIndex(task.markers, p.marker);
      report.type = p.marker.type;
      report.area = p.region != nullptr ? p.region->Area() : 0.0f;
      report.minHeight = p.minHeight;
      report.maxHeight = p.maxHeight;
      report.restY = p.restY;
      report.vertices = p.mesh.vertexBuffer != nullptr ? p.mesh.vertexBuffer->GetUsedCount() : 0;
      report.triangles = Triangles(p.mesh);
    }
    result.unplaced = platforms->unplacedCount;
    result.columns = platforms->columnCount;
    result.groundVertices = platforms->groundMesh.vertexBuffer->GetUsedCount();
    result.groundTriangles = Triangles(platforms->groundMesh);
    result.collisionTriangles = platforms->collision.trianglesBuilt;
    if (!result.built) {
      result.badPlatform = platforms->badPlatform;
      // If the index is negative, no platform is looked up: badMarker keeps its -1 and badReason
      // stays empty.
      if (result.badPlatform >= 0) {
        const TPlatforms::TPlatform& bad = platforms->platforms[result.badPlatform];
        result.badMarker = MarkerIndex(task.markers, bad.marker);
        result.badReason = bad.failure;
      }
    }
    result.levelPath = context.outDir + "/level.obj";
    result.collisionPath = context.outDir + "/collision.obj";
    // Both files are written whatever Build returned, so a failed build can be looked at as well.
    if (!WriteLevel(result.levelPath, *platforms) || !WriteCollision(result.collisionPath, platforms->collision)) {
      context.error = TString::Formatted("cannot write the level's OBJ files in \"%s\"", context.outDir.CStr());
      return TStageResult::kFailed;
    }
  }
  mask = nullptr;
  return TStageResult::kContinue;
}

void ReportLevel(const TScanContext& context, TJsonWriter& json) {
  const TLevelResult& result = context.level;
  if (!result.ran) {
    return;
  }
  json.BeginObject("level");
  json.Bool(result.built, "built");
  json.Bool(result.jetpack, "jetpack");
  json.Int(result.markerCount, "markers");
  json.Int(result.platforms.Count(), "platform_count");
  json.BeginArray("platforms");
  for (const TLevelPlatformReport& p : result.platforms) {
    json.BeginObject();
    json.Int(p.marker, "marker");
    // The name can be null for a type, and the writer's String needs real text, so an empty string
    // stands in.
    json.String(GetMarkerTypeName(p.type) != nullptr ? GetMarkerTypeName(p.type) : "", "type");
    json.Number(double(p.area), "area");
    json.Int(p.minHeight, "min_height");
    json.Int(p.maxHeight, "max_height");
    json.Number(double(p.restY), "rest_y");
    json.Int(p.vertices, "vertices");
    json.Int(p.triangles, "triangles");
    json.EndObject();
  }
  json.EndArray();
  json.Int(result.unplaced, "unplaced_markers");
  json.Int(result.columns, "columns");
  json.Int(result.groundVertices, "ground_vertices");
  json.Int(result.groundTriangles, "ground_triangles");
  json.Int(result.collisionTriangles, "collision_triangles");
  // The key is present either way: null after a good build, an object after a failed one. In that
  // object platform and marker may be -1.
  if (result.built) {
    json.Null("bad_platforms");
  } else {
    json.BeginObject("bad_platforms");
    json.Int(result.badPlatform, "platform");
    json.Int(result.badMarker, "marker");
    json.String(result.badReason.CStr(), "reason");
    json.EndObject();
  }
  json.String(result.levelPath.CStr(), "obj");
  json.String(result.collisionPath.CStr(), "collision_obj");
  json.Number(result.milliseconds, "level_ms");
  json.EndObject();
}
