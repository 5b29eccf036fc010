#pragma once
// A renderer opened on the real OpenGL device (SDL's offscreen driver on Mesa
// in the test runs), with a small program that draws vertex colours, or a
// texture, through one world-view-projection matrix.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Matrix.h"
#include "core/Resource.h"
#include "media/Renderer.h"

namespace gltest {

constexpr int32 kWidth = 64;
constexpr int32 kHeight = 64;

inline const char* kVertexSource = R"(#version 330 core
layout(location = 0) in vec3 inPosition;
layout(location = 2) in vec4 inColor;
layout(location = 3) in vec2 inTexCoord;
uniform mat4 WorldViewProjection;
out vec4 color;
out vec2 texCoord;
void main() {
  gl_Position = WorldViewProjection * vec4(inPosition, 1.0);
  color = inColor;
  texCoord = inTexCoord;
}
)";

inline const char* kColorSource = R"(#version 330 core
in vec4 color;
in vec2 texCoord;
out vec4 fragColor;
void main() { fragColor = color; }
)";

inline const char* kTextureSource = R"(#version 330 core
in vec4 color;
in vec2 texCoord;
uniform sampler2D Texture0;
out vec4 fragColor;
void main() { fragColor = texture(Texture0, texCoord); }
)";

class GlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TRenderer::Instance().Init(false, kWidth, kHeight)) << "no OpenGL 3.3 device";
    gpu = TRenderer::Instance().GetGpu();
    std::string log;
    colorProgram = gpu->CreateProgram(kVertexSource, kColorSource, &log);
    textureProgram = gpu->CreateProgram(kVertexSource, kTextureSource, &log);
    ASSERT_NE(colorProgram, 0u) << log;
    ASSERT_NE(textureProgram, 0u) << log;
    vertices = TRenderer::Instance().CreateVertWithNormBuffer(4);
    indices = TRenderer::Instance().CreateIndexBuffer(6, 4);
  }

  void TearDown() override {
    TRenderer& renderer = TRenderer::Instance();
    renderer.DestroyBuffer(vertices);
    renderer.DestroyBuffer(indices);
    if (gpu != nullptr) {
      gpu->DestroyProgram(colorProgram);
      gpu->DestroyProgram(textureProgram);
    }
    renderer.Shutdown();
    // What a test loaded belongs to the device that closed; it goes with it,
    // so the leak checker sees nothing left at exit.
    TResManager::Instance().Flush();
  }

  // Fills the shared buffers with a triangle (three points) or a quad (four,
  // drawn as 0 1 2, 0 2 3), all in one colour.
  void SetShape(std::initializer_list<TVec3> points, uint32 argb,
                std::initializer_list<TVec2> uvs = {}) {
    TVertWithNorm* v = static_cast<TVertWithNorm*>(vertices->Lock().data);
    int32 i = 0;
    for (const TVec3& p : points) {
      v[i] = TVertWithNorm{p.x, p.y, p.z, 0.0f, 0.0f, -1.0f, argb, 0.0f, 0.0f};
      ++i;
    }
    int32 k = 0;
    for (const TVec2& uv : uvs) {
      v[k].u = uv.x;
      v[k].v = uv.y;
      ++k;
    }
    vertices->Unlock();
    uint16* index = static_cast<uint16*>(indices->Lock().data);
    const uint16 pattern[6] = {0, 1, 2, 0, 2, 3};
    for (int32 j = 0; j < 6; ++j) {
      index[j] = pattern[j];
    }
    indices->Unlock();
    indices->SetUsedCount(i == 4 ? 6 : 3);
    indices->SetVertexCount(i);
  }

  // Draws the shape with the renderer's world × view × projection.
  void Draw(platform::TGpuHandle program) {
    TRenderer& renderer = TRenderer::Instance();
    gpu->SetProgram(program);
    const TMatrix wvp = renderer.GetWorldMatrix() * renderer.GetViewMatrix() * renderer.GetProjectionMatrix();
    gpu->SetUniformMatrix(gpu->FindUniform(program, "WorldViewProjection"), wvp.Data());
    gpu->SetUniformInt(gpu->FindUniform(program, "Texture0"), 0);
    renderer.SetVertexBuffer(vertices);
    renderer.DrawIndexed(indices);
  }

  // A frame on the back buffer: clear to black, identity camera and world.
  void BeginFrame() {
    TRenderer& renderer = TRenderer::Instance();
    ASSERT_TRUE(renderer.BeginScene());
    renderer.SetRenderTarget(nullptr);
    renderer.Clear(TColor(0.0f, 0.0f, 0.0f, 1.0f));
    renderer.ClearDepth();
    renderer.SetCamera(g_identityCamera);
    renderer.SetWorldMatrix(g_identityMatrix);
  }

  // The back buffer after EndScene as ARGB words, rows from the top.
  TArray<uint32> EndFrame() {
    TRenderer::Instance().EndScene();
    TArray<uint32> pixels;
    EXPECT_TRUE(TRenderer::Instance().ReadBackBuffer(pixels));
    return pixels;
  }

  static uint32 At(const TArray<uint32>& pixels, int32 x, int32 y, int32 width = kWidth) {
    return pixels[y * width + x];
  }

  platform::TGpu* gpu = nullptr;
  platform::TGpuHandle colorProgram = 0;
  platform::TGpuHandle textureProgram = 0;
  TVertWithNormBuffer* vertices = nullptr;
  TIndexBuffer* indices = nullptr;
};

}  // namespace gltest
