// Character scenes on the null device with the shipped scenes: every kind
// loads and skins its default body; a design drawn into each kind's frame
// becomes a closed, outward-facing body inside the frame that follows its
// bones; body files round-trip and every damaged variant is refused.
#include "capture/CharacterScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include <cstring>
#include <iterator>

#include "MaskDrawing.h"
#include "capture/Ballooner.h"
#include "capture/Outline.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/NullRenderer.h"

namespace {

namespace fs = std::filesystem;

const fs::path kShippedData = fs::path(ZEPHRANE_BUILD_DIR) / "bin" / "Data";

// The generated data the characters need, copied into a scratch data folder
// of the test's own (body files are written there).
class CharacterSceneTest : public nulltest::NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    for (const auto& entry : fs::directory_iterator(kShippedData)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("character", 0) == 0 || name == "White.dds") {
        fs::copy_file(entry.path(), m_folder.Folder() / name);
      }
    }
    SetDataFolder(TString(m_folder.Folder().string().c_str()) + "/");
  }

  void TearDown() override {
    TResManager::Instance().Flush();
    SetDataFolder("");
    NullRendererTest::TearDown();
  }

  fs::path DataPath(const std::string& name) const { return m_folder.Folder() / name; }

  // A 1024 x 1024 page-mask texture of the drawing.
  static TTexture* MaskTexture(const std::vector<uint8>& mask) {
    return TRenderer::Instance().CreateTexture(TEXFMT_L8, TEXKIND_DYNAMIC, 1024, 1024, mask.data());
  }

  testfiles::ScratchFolder m_folder;
};

// A drawing that fills the middle of the frame: a figure for the bipeds, a
// round blob with a stalk for the others.
TTestMask DrawInFrame(const TArray<TVec2>& frame, bool figure) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const TVec2& p : frame) {
    x0 = std::fmin(x0, p.x), y0 = std::fmin(y0, p.y), x1 = std::fmax(x1, p.x), y1 = std::fmax(y1, p.y);
  }
  const float cx = (x0 + x1) * 0.5f, w = x1 - x0, h = y1 - y0;
  TTestMask drawing;
  if (figure) {
    drawing.Disc(cx, y0 + h * 0.15f, h * 0.1f);                                          // head
    drawing.Rect(int32(cx - w * 0.15f), int32(y0 + h * 0.25f), int32(cx + w * 0.15f), int32(y0 + h * 0.55f));
    drawing.Stroke(cx - w * 0.12f, y0 + h * 0.3f, cx - w * 0.38f, y0 + h * 0.5f, w * 0.08f);  // arms
    drawing.Stroke(cx + w * 0.12f, y0 + h * 0.3f, cx + w * 0.38f, y0 + h * 0.5f, w * 0.08f);
    drawing.Stroke(cx - w * 0.08f, y0 + h * 0.55f, cx - w * 0.1f, y0 + h * 0.92f, w * 0.1f);  // legs
    drawing.Stroke(cx + w * 0.08f, y0 + h * 0.55f, cx + w * 0.1f, y0 + h * 0.92f, w * 0.1f);
  } else {
    drawing.Disc(cx, y0 + h * 0.4f, std::fmin(w, h) * 0.3f);
    drawing.Stroke(cx, y0 + h * 0.5f, cx, y0 + h * 0.9f, w * 0.08f);
  }
  return drawing;
}

// With coinciding vertices welded, every directed edge appears once and its
// reverse once: closed and consistently wound. The signed volume tells the
// winding: front faces are clockwise seen from outside, so outward normals
// (p1 - p0) x (p2 - p0) give a positive volume in this left-handed frame.
void ExpectClosedAndOutward(const TSceneMesh& body) {
  std::map<std::tuple<long, long, long>, int> welded;
  std::vector<int> weldOf;
  for (const TVertWithNorm& v : body.vertices) {
    const auto key = std::make_tuple(std::lround(v.x * 1e4f), std::lround(v.y * 1e4f), std::lround(v.z * 1e4f));
    weldOf.push_back(welded.emplace(key, int(welded.size())).first->second);
  }
  std::map<std::pair<int, int>, int> edges;
  const TArray<uint16>& indices = body.subMeshes[0].indices;
  double volume = 0.0;
  for (int32 i = 0; i < indices.Count(); i += 3) {
    for (int e = 0; e < 3; ++e) {
      ++edges[{weldOf[indices[i + e]], weldOf[indices[i + (e + 1) % 3]]}];
    }
    const TVertWithNorm& a = body.vertices[indices[i]];
    const TVertWithNorm& b = body.vertices[indices[i + 1]];
    const TVertWithNorm& c = body.vertices[indices[i + 2]];
    const TVec3 n = Vec3Cross(TVec3{b.x - a.x, b.y - a.y, b.z - a.z}, TVec3{c.x - a.x, c.y - a.y, c.z - a.z});
    volume += double(Vec3Dot(n, TVec3{a.x, a.y, a.z})) / 6.0;
  }
  int open = 0;
  for (const auto& [edge, count] : edges) {
    const auto reverse = edges.find({edge.second, edge.first});
    open += (count != 1 || reverse == edges.end() || reverse->second != 1) ? 1 : 0;
  }
  EXPECT_EQ(open, 0) << "edges used other than once in each direction";
  EXPECT_GT(volume, 0.0) << "faces point inward";
}

// The body's vertices carried back onto the page: inside the frame's box.
void ExpectInsideFrame(const TCharacterScene& character) {
  TMatrix toPage;
  MatrixInverse(toPage, character.bindMatrix);
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const TVec2& p : character.framePoints) {
    x0 = std::fmin(x0, p.x), y0 = std::fmin(y0, p.y), x1 = std::fmax(x1, p.x), y1 = std::fmax(y1, p.y);
  }
  int outside = 0;
  for (const TVertWithNorm& v : character.bodyMesh->vertices) {
    const TVec3 page = Vec3TransformCoord(TVec3{v.x, v.y, 0.0f}, toPage);
    const float px = (page.x * 0.5f + 0.5f) * 1024.0f, py = (0.5f - page.y * 0.5f) * 1024.0f;
    outside += (px < x0 - 1.0f || px > x1 + 1.0f || py < y0 - 1.0f || py > y1 + 1.0f) ? 1 : 0;
  }
  EXPECT_EQ(outside, 0);
}

// The skinned vertex buffer of the instance's body.
std::vector<TVertWithNorm> SkinnedBody(TCharacterScene& character) {
  for (const TSkinnedMesh& skinned : character.instance.GetSkinnedMeshes()) {
    if (skinned.skin == character.bodyMesh) {
      const TVertWithNorm* data = static_cast<const TVertWithNorm*>(skinned.mesh->vertexBuffer->Lock().data);
      std::vector<TVertWithNorm> copy(data, data + character.bodyMesh->vertices.Count());
      skinned.mesh->vertexBuffer->Unlock();
      return copy;
    }
  }
  ADD_FAILURE() << "no skinned body in the instance";
  return {};
}

TEST_F(CharacterSceneTest, EveryKindShowsItsDefaultBodySkinned) {
  std::vector<TCharacterScene> characters(kDesignKindCount);
  TCharacterScene::InitAll(characters.data());
  EXPECT_EQ(g_assertFailed, 0);
  for (int32 k = 0; k < kDesignKindCount; ++k) {
    const TCharacterScene& character = characters[size_t(k)];
    SCOPED_TRACE(g_designKinds[k].displayName);
    EXPECT_STREQ(character.name.CStr(), g_designKinds[k].displayName);
    ASSERT_NE(character.bodyMesh, nullptr);
    EXPECT_EQ(character.bodyMesh->skinVertices.Count(), character.bodyMesh->vertices.Count());
    EXPECT_GE(character.framePoints.Count(), 3);
    for (const TVec2& p : character.framePoints) {
      EXPECT_TRUE(p.x > 0.0f && p.x < 1024.0f && p.y > 0.0f && p.y < 1024.0f);
    }
    for (const TVertWithNorm& v : character.bodyMesh->vertices) {
      ASSERT_EQ(v.color, 0xFFFFFFFFu);
    }
    EXPECT_GT(character.instance.GetSkinnedMeshes().Count(), 0);
  }
  EXPECT_NE(Logged().find(">> Init CharacterScenes"), std::string::npos);
}

TEST_F(CharacterSceneTest, DesignOfEveryKindBecomesAClosedBodyThatFollowsItsBones) {
  for (int32 k = 0; k < kDesignKindCount; ++k) {
    SCOPED_TRACE(g_designKinds[k].displayName);
    TCharacterScene character;
    ASSERT_GE(character.Init(g_designKinds[k].displayName, g_designKinds[k].sceneFile), 3);
    const bool biped = k == DESIGN_VOVUDERIR || k == DESIGN_STATUE;
    const std::vector<uint8> mask = DrawInFrame(character.framePoints, biped).PageMask();
    TTexture* texture = MaskTexture(mask);
    ASSERT_TRUE(character.BuildFromMask(*texture, std::span<const uint8>(mask.data(), mask.size())));
    TRenderer::Instance().DestroyTexture(texture);

    ExpectClosedAndOutward(*character.bodyMesh);
    ExpectInsideFrame(character);
    ASSERT_EQ(character.bodyMesh->skinVertices.Count(), character.bodyMesh->vertices.Count());

    // At the bind pose the skinned body lies where it was built (in Bip01's
    // space, which the body node shares).
    character.instance.QueueAnimation(0, 1.0f);
    character.instance.Update(g_identityMatrix);
    const std::vector<TVertWithNorm> bind = SkinnedBody(character);
    float worst = 0.0f;
    for (size_t v = 0; v < bind.size(); ++v) {
      const TVertWithNorm& built = character.bodyMesh->vertices[int32(v)];
      worst = std::fmax(worst, Vec3Distance(TVec3{bind[v].x, bind[v].y, bind[v].z}, TVec3{built.x, built.y, built.z}));
    }
    EXPECT_LT(worst, 1e-3f);

    if (k == DESIGN_VOVUDERIR) {
      // At the walk's first contact the legs have spread.
      character.instance.QueueAnimation(10 * 256, 1.0f);
      character.instance.Update(g_identityMatrix);
      const std::vector<TVertWithNorm> walk = SkinnedBody(character);
      float legMove = 0.0f;
      for (size_t v = 0; v < bind.size(); ++v) {
        if (bind[v].y < -3.0f) {  // below the hips (relative to Bip01)
          legMove = std::fmax(legMove, Vec3Distance(TVec3{bind[v].x, bind[v].y, bind[v].z},
                                                    TVec3{walk[v].x, walk[v].y, walk[v].z}));
        }
      }
      EXPECT_GT(legMove, 1.0f);
      // The drawn hero's back of the head is black.
      int32 black = 0;
      for (const TVertWithNorm& v : character.bodyMesh->vertices) {
        black += v.color == 0xFF000000u ? 1 : 0;
      }
      EXPECT_GT(black, 0);
    }
  }
}

TEST_F(CharacterSceneTest, NothingInTheFrameKeepsThePreviousCharacter) {
  TCharacterScene character;
  character.Init("Vovuderir", "character-hero.sce");
  const int32 before = character.bodyMesh->vertices.Count();
  const std::vector<uint8> blank(1024 * 1024, 255);
  TTexture* texture = MaskTexture(blank);
  EXPECT_FALSE(character.BuildFromMask(*texture, std::span<const uint8>(blank.data(), blank.size())));
  TRenderer::Instance().DestroyTexture(texture);
  EXPECT_EQ(character.bodyMesh->vertices.Count(), before);
  EXPECT_GT(character.instance.GetSkinnedMeshes().Count(), 0);
}

TEST_F(CharacterSceneTest, FramePointsStopAtTheFirstMissingNumber) {
  TCharacterScene character;
  EXPECT_EQ(character.Init("Tree", "character-tree.sce"), 4);
  // "FramePoint00" is the frame's top-left corner: x' -0.7, y' 0.82.
  EXPECT_NEAR(character.framePoints[0].x, (0.5f * -0.7f + 0.5f) * 1024.0f, 0.01f);
  EXPECT_NEAR(character.framePoints[0].y, (0.5f - 0.5f * 0.82f) * 1024.0f, 0.01f);
}

TEST(DesignKinds, FoundByNameIgnoringCaseAndById) {
  EXPECT_EQ(FindDesignKindByName("zadudire"), 5);
  EXPECT_EQ(FindDesignKindByName("Zadu"), -1);
  EXPECT_EQ(FindDesignKindById(kId_ATTACKFAIRY), 4);
  EXPECT_EQ(FindDesignKindById(12345u), -1);
}

// ---------------------------------------------------------------------------
// Body files.

class BodyFileTest : public CharacterSceneTest {
 protected:
  // Builds the hero from a drawing and saves its body files.
  void SaveDrawnHero() {
    SaveHeroFrom(TCharacterScene());
    // The next start reads the scene afresh.
    TResManager::Instance().Flush();
  }

  void SaveHeroFrom(TCharacterScene&& character, bool figure = true) {
    character.Init("Vovuderir", "character-hero.sce");
    const std::vector<uint8> mask = DrawInFrame(character.framePoints, figure).PageMask();
    TTexture* texture = MaskTexture(mask);
    ASSERT_TRUE(TBallooner::Balloon(references, 1024, 1024, std::span<const uint8>(mask.data(), mask.size()),
                                    character.framePoints, character.bindMatrix, *character.bodyMesh));
    character.bodyTexture->GetTexture()->CopyPixelDataFrom(*texture);
    TRenderer::Instance().DestroyTexture(texture);
    ASSERT_TRUE(character.SaveBody(references));
    saved.vertices = character.bodyMesh->vertices;
    saved.indices = character.bodyMesh->subMeshes[0].indices;
    saved.referencePoints = references;
  }

  std::vector<char> MeshBytes() const {
    std::ifstream in(DataPath("Body-Vovuderir.msh"), std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string FileBytes(const std::string& name) const {
    std::ifstream in(DataPath(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void WriteFileBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream(DataPath(name), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  // The hero as the next start finds it: the saved body or the default one.
  bool NextStartLoadsTheSavedBody() const {
    TCharacterScene character;
    character.Init("Vovuderir", "character-hero.sce");
    const bool loaded = character.bodyMesh != nullptr && character.bodyMesh->vertices.Count() == saved.vertices.Count();
    TResManager::Instance().Flush();
    return loaded;
  }
  void WriteMeshBytes(const std::vector<char>& bytes) const {
    std::ofstream(DataPath("Body-Vovuderir.msh"), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }

  TArray<TVec3> references;
  TBodyFile saved;
};

TEST_F(BodyFileTest, SavedBodyIsLoadedAtTheNextStart) {
  SaveDrawnHero();
  EXPECT_TRUE(fs::exists(DataPath("Body-Vovuderir.png")));
  EXPECT_FALSE(fs::exists(DataPath("Body-Vovuderir.png.new")));

  TCharacterScene character;
  character.Init("Vovuderir", "character-hero.sce");
  ASSERT_EQ(character.bodyMesh->vertices.Count(), saved.vertices.Count());
  EXPECT_EQ(std::memcmp(character.bodyMesh->subMeshes[0].indices.Data(), saved.indices.Data(),
                        size_t(saved.indices.Count()) * 2),
            0);
  // The drawn body is skinned with its reference points: the back of the
  // head turned black, which a default body never has.
  int32 black = 0;
  for (const TVertWithNorm& v : character.bodyMesh->vertices) {
    black += v.color == 0xFF000000u ? 1 : 0;
  }
  EXPECT_GT(black, 0);
}

TEST_F(BodyFileTest, EveryDamagedFileLeavesTheDefaultBody) {
  SaveDrawnHero();
  const std::vector<char> good = MeshBytes();
  const int32 nv = saved.vertices.Count();
  const size_t pointCountAt = 12 + 36 * size_t(nv);
  const size_t indexCountAt = pointCountAt + 4 + 12 * size_t(nv);
  const auto patchInt = [&](size_t at, int32 value) {
    std::vector<char> bytes = good;
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  std::vector<char> badIndex = good;
  const uint16 tooFar = uint16(nv);
  std::memcpy(badIndex.data() + indexCountAt + 4, &tooFar, 2);
  std::vector<char> nan = good;
  const float notANumber = NAN;
  std::memcpy(nan.data() + 12, &notANumber, 4);
  struct {
    const char* name;
    std::vector<char> bytes;
  } const cases[] = {
      {"wrong magic", patchInt(0, 0x444F4258)},
      {"version 2", patchInt(4, 2)},
      {"no vertices", patchInt(8, 0)},
      {"negative vertex count", patchInt(8, -5)},
      {"more vertices than 16-bit indices reach", patchInt(8, 70000)},
      {"fewer reference points", patchInt(pointCountAt, nv - 1)},
      {"indices not a multiple of 3", patchInt(indexCountAt, int32(saved.indices.Count()) - 1)},
      {"index past the vertices", badIndex},
      {"a number that is not finite", nan},
      {"cut short", std::vector<char>(good.begin(), good.end() - 7)},
      {"bytes after the end", [&] { auto b = good; b.push_back(0); return b; }()},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMeshBytes(c.bytes);
    {
      TCharacterScene character;
      character.Init("Vovuderir", "character-hero.sce");
      ASSERT_NE(character.bodyMesh, nullptr);
      // The default body, skinned.
      EXPECT_NE(character.bodyMesh->vertices.Count(), nv);
      EXPECT_EQ(character.bodyMesh->skinVertices.Count(), character.bodyMesh->vertices.Count());
    }
    EXPECT_NE(Logged().find("Body-Vovuderir.msh is damaged"), std::string::npos);
    TResManager::Instance().Flush();
  }
}

// Killed between putting the new mesh in place and renaming its texture: the
// mesh of one save beside the texture of the one before is no pair.
TEST_F(BodyFileTest, APairFromTwoSavesIsRefused) {
  SaveDrawnHero();
  const std::string earlierTexture = FileBytes("Body-Vovuderir.png");
  SaveHeroFrom(TCharacterScene(), false);
  TResManager::Instance().Flush();
  const std::string texture = FileBytes("Body-Vovuderir.png");
  ASSERT_NE(texture, earlierTexture);
  EXPECT_TRUE(NextStartLoadsTheSavedBody());

  WriteFileBytes("Body-Vovuderir.png", earlierTexture);
  EXPECT_FALSE(NextStartLoadsTheSavedBody());
  EXPECT_NE(Logged().find("Body-Vovuderir.msh and " + DataPath("Body-Vovuderir.png").string() +
                          " come from two different saves"),
            std::string::npos)
      << Logged();
  // A texture of the same size is not taken for the pair's either.
  std::string sameSize = texture;
  sameSize[sameSize.size() / 2] ^= 1;
  WriteFileBytes("Body-Vovuderir.png", sameSize);
  EXPECT_FALSE(NextStartLoadsTheSavedBody());

  // Body files written before the mesh carried its texture's stamp load as
  // they always did.
  WriteFileBytes("Body-Vovuderir.png", texture);
  std::vector<char> unstamped = MeshBytes();
  unstamped.resize(unstamped.size() - 16);
  WriteMeshBytes(unstamped);
  EXPECT_TRUE(NextStartLoadsTheSavedBody());
}

TEST_F(BodyFileTest, SavingRemovesWhatInterruptedSavesLeft) {
  const char* const stale[] = {"Body-Vovuderir.msh.tmp-Ab12Cd", "Body-Tree.png.new", "Body-Tree.png.new.tmp-Qw12Er",
                               "Body-Vovuderir.png.new"};
  for (const char* name : stale) {
    WriteFileBytes(name, "cut short");
  }
  WriteFileBytes("Notes.tmp-Ab12Cd", "not the game's");
  SaveDrawnHero();
  for (const char* name : stale) {
    EXPECT_FALSE(fs::exists(DataPath(name))) << name;
  }
  EXPECT_TRUE(fs::exists(DataPath("Notes.tmp-Ab12Cd")));
  EXPECT_TRUE(NextStartLoadsTheSavedBody());
}

// A folder standing where a body file must go makes that file impossible to
// put in place (the same for any user, unlike a read-only folder).
TEST_F(BodyFileTest, SaveReportsFailureAndLeavesNoHalfPair) {
  struct {
    const char* blocked;
    const char* absent;
  } const cases[] = {
      {"Body-Vovuderir.msh", "Body-Vovuderir.png"},
      {"Body-Vovuderir.png.new", "Body-Vovuderir.msh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked);
    {
      TCharacterScene character;
      character.Init("Vovuderir", "character-hero.sce");
      fs::create_directory(DataPath(c.blocked));
      EXPECT_FALSE(character.SaveBody(TArray<TVec3>()));
    }
    EXPECT_FALSE(fs::exists(DataPath(c.absent)));
    EXPECT_FALSE(fs::exists(DataPath("Body-Vovuderir.png")) && fs::exists(DataPath("Body-Vovuderir.msh")));
    fs::remove(DataPath(c.blocked));
    TResManager::Instance().Flush();
  }
}

TEST(BodyFile, WrittenBytesParseBack) {
  TBodyFile body;
  body.vertices.SetCount(3);
  for (int32 v = 0; v < 3; ++v) {
    body.vertices[v] = TVertWithNorm{float(v), 1.0f, 2.0f, 0.0f, 0.0f, -1.0f, 0xFFFFFFFFu, 0.5f, 0.25f};
    body.referencePoints.Append(TVec3{float(v), 0.0f, 0.0f});
  }
  for (const uint16 i : {0, 1, 2}) {
    body.indices.Append(i);
  }
  TArray<uint8> bytes;
  body.Write(bytes);
  EXPECT_EQ(bytes.Count(), 20 + 36 * 3 + 12 * 3 + 2 * 3);
  TBodyFile read;
  TString problem;
  ASSERT_TRUE(read.Parse(bytes.Data(), bytes.Count(), problem)) << problem.CStr();
  EXPECT_EQ(read.vertices.Count(), 3);
  EXPECT_EQ(read.indices[2], 2);
  EXPECT_EQ(read.referencePoints[2].x, 2.0f);
}

}  // namespace
