// A generated scene drawn with its own materials on the real device: two
// materials on two effects, and a node hierarchy whose world matrices place
// the meshes. The default materials of the data folder build here too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GlFixture.h"
#include "core/Log.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/Material.h"
#include "media/Scene.h"
#include "media/SceneWriter.h"
#include "platform/Image.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// Vertex colour times a colour parameter.
const char* const kFlatEffect = R"(
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform vec4 Colour;
}
vertex VS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 2) in vec4 inColor;
  out vec4 colour;
  void main() { gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0); colour = inColor; }
}
fragment FS {
  in vec4 colour;
  out vec4 result;
  void main() { result = colour * Colour; }
}
technique Main { pass P0 { VertexProgram = VS; FragmentProgram = FS; } }
)";

// The texture, sampled at the vertex's texture coordinate.
const char* const kTexturedEffect = R"(
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform sampler2D Sampler_Texture;
}
vertex VS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 3) in vec2 inTexCoord;
  out vec2 texCoord;
  void main() { gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0); texCoord = inTexCoord; }
}
fragment FS {
  in vec2 texCoord;
  out vec4 result;
  void main() { result = texture(Sampler_Texture, texCoord); }
}
sampler Sampler_Texture { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
technique Main { pass P0 { VertexProgram = VS; FragmentProgram = FS; } }
)";

TVertWithNorm Corner(float x, float y, float u, float v) {
  return TVertWithNorm{x, y, 0.5f, 0.0f, 0.0f, -1.0f, 0xffffffffu, u, v};
}

// A square of half-size 1 around the origin, wound clockwise on screen.
TSceneFileMesh Square(const char* name, int32 material) {
  TSceneFileMesh mesh;
  mesh.name = name;
  mesh.vertices.Append(Corner(-1, -1, 0, 1));
  mesh.vertices.Append(Corner(-1, 1, 0, 0));
  mesh.vertices.Append(Corner(1, 1, 1, 0));
  mesh.vertices.Append(Corner(1, -1, 1, 1));
  TSceneFileSubMesh& sub = mesh.subMeshes.AppendNew();
  sub.material = material;
  for (uint16 i : {0, 1, 2, 0, 2, 3}) sub.indices.Append(i);
  mesh.ComputeBounds();
  return mesh;
}

TVectorKey Key(float x, float y, float z) {
  TVectorKey key;
  key.value = TVec3{x, y, z};
  return key;
}

class SceneDraw : public gltest::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // The default materials come from the build's data folder; the generated
    // scene and its files live in a folder of their own (UseOwnFolder).
    std::ofstream(m_dir / "flat.fx") << kFlatEffect;
    std::ofstream(m_dir / "textured.fx") << kTexturedEffect;
    const uint32 blue[4] = {0xff0000ffu, 0xff0000ffu, 0xff0000ffu, 0xff0000ffu};
    std::string error;
    ASSERT_TRUE(platform::WritePngFile((m_dir / "Blue.png").string().c_str(), platform::TGpuFormat::ARGB8, 2, 2,
                                       blue, &error))
        << error;
  }

  void TearDown() override {
    for (TVertWithNormBuffer*& buffer : m_vertexBuffers) {
      TRenderer::Instance().DestroyBuffer(buffer);
    }
    for (TIndexBuffer*& buffer : m_indexBuffers) {
      TRenderer::Instance().DestroyBuffer(buffer);
    }
    m_scene.Release();
    GlTest::TearDown();
    // Effects belong to the device that closed; the next test opens another.
    TResManager::Instance().Flush();
    SetDataFolder("");
  }

  void UseOwnFolder() { SetDataFolder(TString((m_dir.string() + "/").c_str())); }

  // Draws every node that shows a mesh, each sub-mesh with its material, at
  // the node's world matrix.
  void DrawScene(const TResScene& scene, uint32 time) {
    TRenderer& renderer = TRenderer::Instance();
    for (const TSceneNode& node : scene.nodes) {
      if (node.mesh == nullptr) {
        continue;
      }
      TVertWithNormBuffer* vertices = renderer.CreateVertWithNormBuffer(node.mesh->vertices.Count());
      std::memcpy(vertices->Lock().data, node.mesh->vertices.Data(), sizeof(TVertWithNorm) * node.mesh->vertices.Count());
      vertices->Unlock();
      m_vertexBuffers.push_back(vertices);
      renderer.SetWorldMatrix(node.GetWorldMatrix(time));
      renderer.SetVertexBuffer(vertices);
      for (const TSceneSubMesh& sub : node.mesh->subMeshes) {
        TIndexBuffer* indices = renderer.CreateIndexBuffer(sub.indices.Count(), node.mesh->vertices.Count());
        std::memcpy(indices->Lock().data, sub.indices.Data(), sizeof(uint16) * sub.indices.Count());
        indices->Unlock();
        m_indexBuffers.push_back(indices);
        TMaterial material;
        material.Init(*sub.material, &scene);
        renderer.SetMaterial(material);
        renderer.DrawIndexed(indices);
      }
    }
  }

  testfiles::ScratchFolder m_scratch;
  const fs::path m_dir = m_scratch.Folder();
  TRefPtr<TResScene> m_scene;
  std::vector<TVertWithNormBuffer*> m_vertexBuffers;
  std::vector<TIndexBuffer*> m_indexBuffers;
  testfiles::ErrorBoxes m_errorBoxes;
  const std::vector<std::string>& m_boxes = m_errorBoxes.Messages();
};

TEST_F(SceneDraw, NodesPlaceMeshesAndMaterialsColourThem) {
  TSceneFile file;
  TSceneFileMaterial& red = file.materials.AppendNew();
  red.name = "red";
  red.effect = "flat.fx";
  red.AddParameter("Colour", 1.0f, 0.0f, 0.0f, 1.0f);
  TSceneFileMaterial& picture = file.materials.AppendNew();
  picture.name = "picture";
  picture.effect = "textured.fx";
  picture.AddTexture("Sampler_Texture", "Blue.png");
  file.meshes.Append(Square("Red", 0));
  file.meshes.Append(Square("Picture", 1));
  // Arm (child of ROOT, written first) carries Hand; ROOT shrinks everything
  // to a quarter and moves it up; Left and Hand sit either side.
  TSceneFileNode& hand = file.nodes.AppendNew();
  hand.name = "Hand";
  hand.parent = 1;
  hand.mesh = 1;
  hand.tracks.positionKeys.Append(Key(1.0f, 0.0f, 0.0f));
  TSceneFileNode& arm = file.nodes.AppendNew();
  arm.name = "Arm";
  arm.parent = 2;
  arm.tracks.positionKeys.Append(Key(1.0f, 0.0f, 0.0f));
  TSceneFileNode& root = file.nodes.AppendNew();
  root.name = "ROOT";
  root.tracks.scaleKeys.Append(Key(0.25f, 0.25f, 1.0f));
  root.tracks.positionKeys.Append(Key(0.0f, 0.5f, 0.0f));
  TSceneFileNode& left = file.nodes.AppendNew();
  left.name = "Left";
  left.parent = 2;
  left.mesh = 0;
  left.tracks.positionKeys.Append(Key(-2.0f, 0.0f, 0.0f));
  ASSERT_TRUE(file.Write(TString((m_dir.string() + "/generated.sce").c_str())));
  UseOwnFolder();

  m_scene = TResManager::Get<TResScene>("generated.sce");
  ASSERT_TRUE(m_scene);
  ASSERT_EQ(m_scene->nodes.Count(), 4);

  BeginFrame();
  DrawScene(*m_scene, 0);
  const TArray<uint32> pixels = EndFrame();
  EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();

  // Clip space: ROOT puts the origin at y = 0.5 (row 16) and a unit at 0.25.
  // Left's square spans x -0.75..-0.25 (columns 8..24), Hand's x 0.25..0.75
  // (columns 40..56), both y 0.25..0.75 (rows 8..24).
  EXPECT_EQ(At(pixels, 16, 16), 0xffff0000u);  // red
  EXPECT_EQ(At(pixels, 48, 16), 0xff0000ffu);  // the blue picture
  EXPECT_EQ(At(pixels, 32, 16), 0xff000000u);  // between them
  EXPECT_EQ(At(pixels, 16, 40), 0xff000000u);  // below (ROOT moved everything up)
  EXPECT_EQ(At(pixels, 48, 4), 0xff000000u);   // above
}

TEST_F(SceneDraw, DefaultMaterialsBuildWithTheirSlots) {
  TRenderer& renderer = TRenderer::Instance();
  ASSERT_EQ(renderer.GetDefaultMaterialCount(), int32(TRenderer::DEFAULT_MATERIAL_COUNT));
  // Slots the callers overwrite must reach the effect: texture 0 for the
  // quad, font and particle materials, parameter 0 for "debug-wire" and "font".
  struct {
    int32 index;
    bool texture;
    bool parameter;
  } const cases[] = {
      {TRenderer::MATERIAL_DEBUG_WIRE, false, true},
      {TRenderer::MATERIAL_DIFFUSE, false, false},
      {TRenderer::MATERIAL_DIFFUSE_QUAD, true, false},
      {TRenderer::MATERIAL_DIFFUSE_QUAD_ALPHA, true, false},
      {TRenderer::MATERIAL_DIFFUSE_QUAD_ALPHA_POINT, true, false},
      {TRenderer::MATERIAL_DEPTH, false, false},
      {TRenderer::MATERIAL_FONT, true, true},
      {TRenderer::MATERIAL_PARTICLE, true, false},
  };
  for (const auto& c : cases) {
    const char* name = TRenderer::kDefaultMaterialNames[c.index];
    const TResSceneMaterial* description = renderer.GetDefaultMaterial(c.index);
    ASSERT_NE(description, nullptr) << name;
    TMaterial material;
    material.Init(*description, renderer.GetDefaultMaterialsScene());
    ASSERT_TRUE(material.effect) << name;
    EXPECT_TRUE(material.effect->HasEffect()) << name;
    if (c.texture) {
      ASSERT_GE(material.textureCount, 1) << name;
      EXPECT_NE(material.textures[0].handlePair, 0u) << name;
      ASSERT_TRUE(material.textures[0].texture) << name;
      EXPECT_NE(material.textures[0].texture->GetTexture(), nullptr) << name;
    }
    if (c.parameter) {
      ASSERT_GE(material.parameterCount, 1) << name;
      EXPECT_NE(material.parameters[0].handlePair, 0u) << name;
    }
    // The shadow pass binds the shadow map while drawing into it: "depth"
    // must not sample it.
    if (c.index == TRenderer::MATERIAL_DEPTH) {
      EXPECT_EQ(material.effect->GetFixedHandle(TResShader::PARAM_SAMPLER_SHADOW_TEXTURE), 0u);
    }
  }
  EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

// A font glyph drawn with the default "font" material in colour 0 leaves no
// trace (the dialog box hides untyped letters that way), and in white shows.
TEST_F(SceneDraw, FontMaterialHidesGlyphsOfColourZero) {
  TRenderer& renderer = TRenderer::Instance();
  TMaterial font;
  font.Init(*renderer.GetDefaultMaterial(TRenderer::MATERIAL_FONT), renderer.GetDefaultMaterialsScene());
  BeginFrame();
  SetShape({{-1, -1, 0.5f}, {-1, 1, 0.5f}, {0, 1, 0.5f}, {0, -1, 0.5f}}, 0x00000000u,
           {{0, 1}, {0, 0}, {1, 0}, {1, 1}});
  renderer.SetMaterial(font);
  renderer.SetVertexBuffer(vertices);
  renderer.DrawIndexed(indices);
  TArray<uint32> pixels = EndFrame();
  EXPECT_EQ(At(pixels, 16, 32), 0xff000000u);

  BeginFrame();
  SetShape({{-1, -1, 0.5f}, {-1, 1, 0.5f}, {0, 1, 0.5f}, {0, -1, 0.5f}}, 0xffffffffu,
           {{0, 1}, {0, 0}, {1, 0}, {1, 1}});
  renderer.SetMaterial(font);
  renderer.SetVertexBuffer(vertices);
  renderer.DrawIndexed(indices);
  pixels = EndFrame();
  EXPECT_EQ(At(pixels, 16, 32), 0xffffffffu);
  EXPECT_EQ(At(pixels, 48, 32), 0xff000000u);
}

}  // namespace
