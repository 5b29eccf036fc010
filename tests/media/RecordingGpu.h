/*
 * Stands in for a real device in tests: calls that change drawing state overwrite or append to
 * public members, which a test reads directly. A built program is kept as its joined text, its
 * handle is the position in that list plus one, and uniform lookups search that text. Uniform
 * values are logged with whatever program is current, so the log is only meaningful if SetProgram
 * came first. Buffer, texture and target calls keep nothing: creating and writing report success,
 * reading back reports failure.
 */
#pragma once
// A device that builds any program and records what effects do to it: which
// program is current when a uniform is set, the states and the stages.
// Uniform locations are handed out per name; a program "has" a uniform when
// its vertex or fragment text mentions the name.
#include <map>
#include <string>
#include <vector>

#include "platform/Gpu.h"

// Nothing here resets the log or the counters, so a test that looks at one step clears them itself
// or compares with the values from before.
class TRecordingGpu : public platform::TGpu {
 public:
  // The length of values tells the kind of call: 16 for a matrix, 4 per vector, 1 for an integer,
  // which is stored as a float.
  struct TUniformSet {
    platform::TGpuHandle program;  // current when the value was set
    int32_t location;
    std::vector<float> values;
  };

  // A program whose text contains this fails to build.
  std::string failMarker = "#error";

  std::vector<TUniformSet> sets;
  std::map<std::string, int32_t> locations;
  // Entries stay after DestroyProgram, so a handle is not given out twice.
  std::vector<std::string> programTexts;  // per handle - 1
  platform::TGpuHandle program = 0;
  platform::TGpuRenderStates states;
  int32_t stateChanges = 0;
  platform::TGpuHandle stageTextures[platform::kGpuTextureStages] = {};
  platform::TGpuSampler stageSamplers[platform::kGpuTextureStages];
  int32_t liveProgramCount = 0;
  // Every call that changes what the device draws with: states, stages,
  // samplers, the program and uniform values.
  int32_t bindCalls = 0;

  // The first name gets 3, the next 4, and a name keeps its location in every program. The size is
  // read before the insertion, which would otherwise shift the number by one.
  int32_t LocationOf(const std::string& name) {
    const auto found = locations.find(name);
    if (found != locations.end()) {
      return found->second;
    }
    const int32_t location = int32_t(locations.size()) + 3;
    locations[name] = location;
    return location;
  }

  std::string Describe() const override { return "recording"; }
  int32_t DriverVersion() const override { return 0; }
  int32_t BackBufferWidth() const override { return 64; }
  int32_t BackBufferHeight() const override { return 64; }
  void Present() override {}
  bool DrawsToWindow() const override { return false; }
  bool CreateDepthStencil(int32_t, int32_t) override { return true; }
  void ReleaseDepthStencil() override {}
  // Every buffer gets handle 1, as every texture does, so tests cannot tell them apart by handle.
  platform::TGpuHandle CreateBuffer(platform::TGpuBufferKind, uint32_t) override { return 1; }
  bool WriteBuffer(platform::TGpuHandle, const void*, uint32_t) override { return true; }
  void DestroyBuffer(platform::TGpuHandle) override {}
  platform::TGpuHandle CreateTexture(platform::TGpuFormat, platform::TGpuTextureUse, int32_t, int32_t,
                                     int32_t) override {
    return 1;
  }
  bool WriteTexture(platform::TGpuHandle, int32_t, const void*, uint32_t) override { return true; }
  bool ReadTexture(platform::TGpuHandle, void*, uint32_t) override { return false; }
  void DestroyTexture(platform::TGpuHandle) override {}
  bool SetRenderTarget(platform::TGpuHandle) override { return true; }
  platform::TGpuHandle RenderTarget() const override { return 0; }
  bool SetViewport(int32_t, int32_t, int32_t, int32_t, float, float) override { return true; }
  void Clear(uint32_t, uint32_t, float, uint32_t) override {}
  bool ReadBackBuffer(void*, uint32_t) override { return false; }
  bool KeepTarget(platform::TGpuHandle) override { return false; }
  bool RestoreTarget(platform::TGpuHandle) override { return false; }
  bool RestoreTargetPart(platform::TGpuHandle, int32_t, int32_t, int32_t, int32_t) override { return false; }
  // Counts calls, not differences: setting equal states twice adds two to both counters.
  void SetRenderStates(const platform::TGpuRenderStates& s) override {
    states = s;
    ++stateChanges;
    ++bindCalls;
  }
  const platform::TGpuRenderStates& RenderStates() const override { return states; }
  // The stage indexes a fixed array directly and must lie from 0 to kGpuTextureStages - 1.
  void SetTexture(int32_t stage, platform::TGpuHandle texture) override {
    stageTextures[stage] = texture;
    ++bindCalls;
  }
  void SetSampler(int32_t stage, const platform::TGpuSampler& sampler) override {
    stageSamplers[stage] = sampler;
    ++bindCalls;
  }
  // The marker is looked for in both texts. On failure a message is appended to the log, if there
  // is one, and 0 is returned with nothing stored, so handles of good programs stay consecutive
  // from 1.
  platform::TGpuHandle CreateProgram(const char* vertex, const char* fragment, std::string* log) override {
    const std::string text = std::string(vertex) + "\n" + fragment;
    if (text.find(failMarker) != std::string::npos) {
      if (log != nullptr) {
        *log += "0:3(1): error: the marker says no\n";
      }
      return 0;
    }
    programTexts.push_back(text);
    ++liveProgramCount;
    return platform::TGpuHandle(programTexts.size());
  }
  void DestroyProgram(platform::TGpuHandle) override { --liveProgramCount; }
  void SetProgram(platform::TGpuHandle handle) override {
    program = handle;
    ++bindCalls;
  }
  // A plain substring search: a name that is the beginning of a longer one is found too, and so is
  // one mentioned only in a shader comment. Handle 0 and handles never given out yield -1.
  int32_t FindUniform(platform::TGpuHandle handle, const char* name) override {
    if (handle == 0 || handle > programTexts.size()) {
      return -1;
    }
    return programTexts[handle - 1].find(name) != std::string::npos ? LocationOf(name) : -1;
  }
  void SetUniformMatrix(int32_t location, const float* m) override {
    sets.push_back({program, location, std::vector<float>(m, m + 16)});
    ++bindCalls;
  }
  // The count is in vectors of four, so 2 copies 8 floats. The copy lets the caller reuse its
  // array.
  void SetUniformFloat4(int32_t location, const float* v, int32_t count) override {
    sets.push_back({program, location, std::vector<float>(v, v + 4 * count)});
    ++bindCalls;
  }
  void SetUniformInt(int32_t location, int32_t value) override {
    sets.push_back({program, location, std::vector<float>(1, float(value))});
    ++bindCalls;
  }
  // Buffer binding and drawing are not recorded and leave bindCalls as it is.
  void SetVertexBuffer(platform::TGpuHandle, platform::TGpuVertexFormat) override {}
  void SetIndexBuffer(platform::TGpuHandle) override {}
  void DrawIndexed(int32_t, int32_t, int32_t, int32_t) override {}
  void DrawLine(const float*, const float*) override {}
};
