/*
 * Builds a design from the scanned page mask, poses it and writes the result as a model and a
 * texture. RunDesign resolves the kind, opens a null renderer, lets the character scene build from
 * the mask, then updates the instance so that the skinned vertices exist for WriteSkinnedObj to
 * read. TDesignResult carries the request in and the counts, time and paths out, and ReportDesign
 * turns it into JSON.
 */
#include "tools/scan-photo/DesignStage.h"

#include <cctype>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "capture/CharacterScene.h"
#include "core/HashName.h"
#include "core/Log.h"
#include "media/Renderer.h"
#include "platform/Clock.h"
#include "platform/Image.h"
#include "tools/scan-photo/JsonWriter.h"
#include "tools/scan-photo/ScanStages.h"

namespace {

// The skinned body of the character's instance: the vertex buffer the
// instance's last update wrote, with the mesh's triangles.
bool WriteSkinnedObj(const char* path, TCharacterScene& character) {
  // The instance can hold several skinned meshes; the one wanted is the one skinned from the
  // character's body mesh.
  const TSkinnedMesh* skinned = nullptr;
  for (const TSkinnedMesh& candidate : character.instance.GetSkinnedMeshes()) {
    if (candidate.skin == character.bodyMesh) {
      skinned = &candidate;
    }
  }
  if (skinned == nullptr || skinned->mesh == nullptr || skinned->mesh->vertexBuffer == nullptr) {
    return false;
  }
  const int32 count = character.bodyMesh->vertices.Count();
  const TVertWithNorm* data = static_cast<const TVertWithNorm*>(skinned->mesh->vertexBuffer->Lock().data);
  // The vertices are copied so that the buffer can be unlocked before the slower file writing, and
  // so that no early return below leaves it locked.
  std::vector<TVertWithNorm> vertices(data, data + count);
  skinned->mesh->vertexBuffer->Unlock();

  FILE* file = std::fopen(path, "w");
  if (file == nullptr) {
    return false;
  }
  // As the inflate stage writes its body: z mirrored into a right-handed
  // space, faces turned to keep pointing out, v running up.
  std::fprintf(file, "# Design \"%s\": %i vertices, %i triangles, skinned\n", character.name.CStr(), count,
               character.bodyMesh->subMeshes[0].indices.Count() / 3);
  std::fprintf(file, "o Design\n");
  for (const TVertWithNorm& v : vertices) {
    std::fprintf(file, "v %.6f %.6f %.6f\n", v.x, v.y, -v.z);
  }
  for (const TVertWithNorm& v : vertices) {
    std::fprintf(file, "vt %.6f %.6f\n", v.u, 1.0f - v.v);
  }
  for (const TVertWithNorm& v : vertices) {
    std::fprintf(file, "vn %.6f %.6f %.6f\n", v.nx, v.ny, -v.nz);
  }
  const TArray<uint16>& indices = character.bodyMesh->subMeshes[0].indices;
  // The i + 2 test leaves out an incomplete triple at the end.
  for (int32 i = 0; i + 2 < indices.Count(); i += 3) {
    // OBJ counts from 1, hence the + 1. The second and third corners change places because
    // mirroring z reverses the winding: indices 0, 1, 2 are written as 1, 3, 2.
    const int32 a = indices[i] + 1, b = indices[i + 2] + 1, c = indices[i + 1] + 1;
    // One number serves position, texture coordinate and normal, since the three lists above were
    // written in the same vertex order.
    std::fprintf(file, "f %i/%i/%i %i/%i/%i %i/%i/%i\n", a, a, a, b, b, b, c, c, c);
  }
  // The error flag has to be read while the stream is still open. Closing flushes the remaining
  // text and can fail as well, so both results count.
  const bool written = std::ferror(file) == 0;
  return std::fclose(file) == 0 && written;
}

}  // namespace

// The display name is tried first as given. Otherwise the text is put in capitals and looked up by
// its hash, so "jump" and "Jump" lead to the same key.
int32 ParseDesignKind(const char* text) {
  const int32 byName = FindDesignKindByName(text);
  if (byName >= 0) {
    return byName;
  }
  std::string key = text;
  for (char& c : key) {
    // The cast matters for bytes above 127: toupper is undefined for negative values other than
    // EOF, and char may be signed.
    c = char(std::toupper(static_cast<unsigned char>(c)));
  }
  return FindDesignKindById(HashName(key.c_str()));
}

bool RunDesign(TScanContext& context, TDesignResult& result) {
  result.kind = ParseDesignKind(result.kindName.CStr());
  if (result.kind < 0) {
    context.error = TString::Formatted("unknown design kind \"%s\"", result.kindName.CStr());
    return false;
  }
  const int32 size = TScanContext::kPageSize;
  // This counts as success with `built` still false, so the report shows a design that was not
  // built rather than an error.
  if (context.mask.Count() != size * size) {
    return true;  // no page mask: nothing to build
  }
  TRenderer& renderer = TRenderer::Instance();
  if (!renderer.InitNull(1024, 768)) {
    context.error = "cannot open the null device";
    return false;
  }
  // The inner block makes the character scene go out of scope before the renderer is shut down
  // below. Moving the scene out of the block would reverse that order.
  bool ok = true;
  {
    const TDesignKind& row = g_designKinds[result.kind];
    TCharacterScene character;
    if (character.Init(row.displayName, row.sceneFile) < 3 || character.bodyMesh == nullptr) {
      context.error = TString::Formatted("cannot read the character scene \"%s\"", row.sceneFile);
      ok = false;
    } else {
      TTexture* texture =
          renderer.CreateTexture(TEXFMT_L8, TEXKIND_DYNAMIC, size, size, context.mask.Data());
      const int64 start = platform::PerfCounter();
      // A texture that could not be made or a mask that yields no body leaves `built` false
      // without turning `ok` false, so neither fails the stage.
      result.built = texture != nullptr &&
                     character.BuildFromMask(*texture, std::span<const uint8>(context.mask.Data(),
                                                                              size_t(context.mask.Count())));
      result.milliseconds = MillisecondsSince(start);
      // The texture is needed for the build alone; the PNG below is written from the mask bytes
      // themselves.
      renderer.DestroyTexture(texture);
      if (result.built) {
        result.bones = character.bodyMesh->bones.Count();
        result.vertices = character.bodyMesh->vertices.Count();
        result.triangles = character.bodyMesh->subMeshes[0].indices.Count() / 3;
        // The frame is passed on in steps of 256, so frame 3 is queued as 768. Update then has to
        // run before the OBJ is written, because the writer reads the vertex buffer that the
        // update fills.
        character.instance.QueueAnimation(uint32(result.frame) * 256u, 1.0f);
        character.instance.Update(g_identityMatrix);
        result.objPath = context.outDir + "/design.obj";
        result.texturePath = context.outDir + "/design.png";
        std::string error;
        // The texture is written only once the OBJ has been, since the second half of the test is
        // skipped when the first fails.
        if (!WriteSkinnedObj(result.objPath.CStr(), character) ||
            !platform::WritePngFile(result.texturePath.CStr(), platform::TGpuFormat::L8, size, size,
                                    context.mask.Data(), &error)) {
          context.error = TString::Formatted("cannot write \"%s\"", result.objPath.CStr());
          ok = false;
        }
      }
    }
  }
  renderer.Shutdown();
  return ok;
}

void ReportDesign(const TDesignResult& result, TJsonWriter& json) {
  if (!result.requested) {
    return;
  }
  json.BeginObject("design");
  // For a kind that was not found there is no table row to name it, so the text from the command
  // line is reported instead.
  json.String(result.kind >= 0 ? g_designKinds[result.kind].displayName : result.kindName.CStr(), "kind");
  json.Bool(result.built, "built");
  json.Int(result.frame, "frame");
  json.Int(result.bones, "bones");
  json.Int(result.vertices, "vertices");
  json.Int(result.triangles, "triangles");
  json.Number(result.milliseconds, "design_ms");
  // Both keys are present either way, with null standing for a design that was not built, so a
  // reader of the JSON finds the same fields each time.
  if (result.built) {
    json.String(result.objPath.CStr(), "obj");
    json.String(result.texturePath.CStr(), "texture");
  } else {
    json.Null("obj");
    json.Null("texture");
  }
  json.EndObject();
}
