// build-data: writes the game's data folder.
//
//   build-data SOURCE_FOLDER DATA_FOLDER
//
// Copies the hand-written sources of SOURCE_FOLDER (effects, XML; not the
// ".md" documents) into DATA_FOLDER, flat, and generates the binary files the
// game reads (scenes, textures) with the game's own writers. "tasks.xml" goes
// in last and only when it and its level files keep the rules of a playable
// game (tools/taskcheck); otherwise the builder names each broken rule and
// fails. The output is
// deterministic: the same sources give the same bytes, and a file that
// already holds its bytes is not rewritten, so the build runs it every time.
//
// The engine's own files (default materials, fonts, white textures) are made
// here; each area of the game's content has its generator in tools/content/
// and registers itself there. Keep names exactly as the code requests them
// (DATA.md lists them).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Log.h"
#include "media/FontFile.h"
#include "media/SceneWriter.h"
#include "tools/DataFiles.h"
#include "tools/FontGenerator.h"
#include "tools/content/Generator.h"
#include "tools/taskcheck/TaskCheck.h"

namespace {

namespace fs = std::filesystem;

using databuild::WriteBytes;
using databuild::WriteDds;

// Plain opaque white. The code asks for it in two spellings, and the default
// quad materials rely on it being white (DATA.md, "White.dds").
bool WriteWhiteTextures(const fs::path& data) {
  const std::vector<uint32> white(4 * 4, 0xffffffffu);
  return WriteDds(data / "White.dds", 4, 4, white) && WriteDds(data / "white.dds", 4, 4, white);
}

// The renderer's eight default materials, with the slots their callers
// overwrite already present: a texture entry for every quad, font and
// particle material, a parameter entry for "debug-wire" and "font".
bool WriteDefaultMaterials(const fs::path& data) {
  TSceneFile file;
  auto material = [&file](const char* name, const char* effect) -> TSceneFileMaterial& {
    TSceneFileMaterial& m = file.materials.AppendNew();
    m.name = name;
    m.effect = effect;
    return m;
  };
  material("debug-wire", "debug-wire.fx").AddParameter("LineColour", 1.0f, 0.0f, 0.0f, 0.0f);
  material("diffuse", "diffuse.fx");
  material("diffuse-quad", "diffuse-quad.fx").AddTexture("Sampler_Texture", "White.dds");
  material("diffuse-quad-alpha", "diffuse-quad-alpha.fx").AddTexture("Sampler_Texture", "White.dds");
  material("diffuse-quad-alpha-point", "diffuse-quad-alpha-point.fx").AddTexture("Sampler_Texture", "White.dds");
  material("depth", "depth.fx");
  TSceneFileMaterial& font = material("font", "font.fx");
  font.AddTexture("Sampler_Glyphs", "White.dds");
  font.AddParameter("FontParams", 256.0f, 256.0f, 0.0f, 0.0f);
  material("particle", "particle.fx").AddTexture("Sampler_Texture", "White.dds");
  TArray<uint8> bytes;
  file.WriteBytes(bytes);
  return WriteBytes(data / "defaultMaterials.sce", bytes.Data(), size_t(bytes.Count()));
}

// The two fonts the code names, rendered from DejaVu (Debian's
// fonts-dejavu-core): "debug.fnb" for menus, dialogs, typed text and the fax
// box, "marker.fnb" for the printed task page. Both wrap by words, which
// needs "-" (every generated font has it). The cells' empty top and bottom
// rows already part the lines, so they need no line spacing.
bool WriteFonts(const fs::path& data) {
  static const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/";
  struct TNamedFont {
    const char* name;
    std::string ttf;
    TFontStyle style;
  };
  const std::string sans = std::string(kDejaVu) + "DejaVuSans.ttf";
  const std::string bold = std::string(kDejaVu) + "DejaVuSans-Bold.ttf";
  const TNamedFont fonts[] = {
      {"debug", sans, {nullptr, 32.0f, "debug.dds", TFontFile::kWrapWords, 0.0f}},
      {"marker", bold, {nullptr, 32.0f, "marker.dds", TFontFile::kWrapWords, 0.0f}},
  };
  bool ok = true;
  for (TNamedFont font : fonts) {
    font.style.ttfPath = font.ttf.c_str();
    TGeneratedFont generated;
    std::string error;
    if (!GenerateFont(font.style, generated, error)) {
      std::fprintf(stderr, "build-data: %s.fnb: %s\n", font.name, error.c_str());
      ok = false;
      continue;
    }
    TArray<uint8> bytes;
    WriteFontBytes(generated.file, bytes);
    ok = WriteBytes(data / (std::string(font.name) + ".fnb"), bytes.Data(), size_t(bytes.Count())) && ok;
    ok = WriteDds(data / font.style.textureName, generated.width, generated.height, generated.argb) && ok;
  }
  return ok;
}

// The task list, installed only after it passed its checks.
const char* const kTaskList = "tasks.xml";

bool CopyFile(const fs::path& file, const fs::path& data) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "build-data: cannot read %s\n", file.string().c_str());
    return false;
  }
  return WriteBytes(data / file.filename(), bytes.data(), bytes.size());
}

// Copies every source file but the documents and the task list, flat,
// keeping each file's name.
bool CopySources(const fs::path& source, const fs::path& data) {
  std::error_code error;
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source, error)) {
    if (entry.is_regular_file() && entry.path().extension() != ".md" && entry.path().filename() != kTaskList) {
      files.push_back(entry.path());
    }
  }
  if (error) {
    std::fprintf(stderr, "build-data: cannot list %s: %s\n", source.string().c_str(), error.message().c_str());
    return false;
  }
  for (const fs::path& file : files) {
    if (!CopyFile(file, data)) {
      return false;
    }
  }
  return true;
}

// Checks the task list against its level files (from the sources) and page
// images (generated into the data folder) and installs it when every rule
// holds. A broken list is not installed, and one installed earlier is taken
// away, so the game never starts on tasks that cannot be played.
bool InstallTaskList(const fs::path& source, const fs::path& data) {
  const std::vector<std::string> problems = taskcheck::CheckTasks(source, data);
  if (problems.empty()) {
    return CopyFile(source / kTaskList, data);
  }
  for (const std::string& problem : problems) {
    std::fprintf(stderr, "build-data: %s\n", problem.c_str());
  }
  std::fprintf(stderr, "build-data: %s breaks the rules above and is not installed\n", kTaskList);
  std::error_code ignored;
  fs::remove(data / kTaskList, ignored);
  return false;
}

using TGenerator = bool (*)(const fs::path& data);
const TGenerator kGenerators[] = {WriteWhiteTextures, WriteDefaultMaterials, WriteFonts};

}  // namespace

int main(int argc, char** argv) {
  // The builder logs only failures, to standard error; no "Log.txt" in the
  // build folder.
  CloseLogFile();
  if (argc != 3) {
    std::fprintf(stderr, "usage: build-data SOURCE_FOLDER DATA_FOLDER\n");
    return 2;
  }
  const fs::path source = argv[1];
  const fs::path data = argv[2];
  std::error_code error;
  fs::create_directories(data, error);
  if (error) {
    std::fprintf(stderr, "build-data: cannot make %s: %s\n", data.string().c_str(), error.message().c_str());
    return 1;
  }
  bool ok = CopySources(source, data);
  for (const TGenerator generate : kGenerators) {
    ok = generate(data) && ok;
  }
  ok = databuild::RunRegisteredGenerators(data) && ok;
  ok = InstallTaskList(source, data) && ok;
  return ok ? 0 : 1;
}
