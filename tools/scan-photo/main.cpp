// scan-photo IMAGE --out DIR [--inflate] [--gpu] [--level MARKERS.xml [--jetpack]]
// scan-photo --mask MASK.png --out DIR [--inflate]
//
// Runs a camera picture from a file (PNG or JPEG, any size) through the
// game's page finding: red dots, page pose, rectification and ink
// thresholding. Writes DIR/page.png (the straightened page) and DIR/mask.png
// (0 ink, 255 paper) when a page was found, and prints one JSON object on
// standard output. Exits with 0 whether or not a page was found, and with 1
// and a message on standard error when the picture cannot be read.
//
// The page's drawn regions are then found as the command center finds them:
// the report's "regions" holds the region tree as nested objects ("area" in
// page pixels, "points", "children"), DIR/outlines.png shows the outlines
// over the page and DIR/medial.png the mesh and pruned medial axis of every
// top-level region. With --mask MASK.png the run starts from a page mask
// (1024 x 1024, dark for ink) instead of a photo.
//
// With --inflate the page's shapes are then inflated as a design sheet's
// drawing would be, with the whole page as the frame: DIR/body.obj holds the
// two-sided body, and the report's "body" object its vertex and triangle
// counts and the inflation time.
//
// With --level MARKERS.xml (and --jetpack for height units of 6) the page's
// regions and the marker file build the level as a level start does: see
// LevelStage.h.
// With --gpu the picture goes through the game's capture process on the
// graphics card (tools/scan-photo/GpuStages.h): the same files and report,
// with the GPU path's stage times.
// With --design KIND the page mask becomes a design of that kind (display name
// or key, e.g. Vovuderir or STATUE) as the design lab builds it: DIR/design.obj
// holds the skinned body posed at --frame N (default 0), DIR/design.png its
// texture, and the report's "design" object the kind, bone, vertex and
// triangle counts and the build time.
//
// The tool's log goes to DIR/Log.txt, not into the folder it is run from.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "core/Log.h"

#include "platform/Clock.h"
#include "tools/scan-photo/GpuStages.h"
#include "tools/scan-photo/DesignStage.h"
#include "tools/scan-photo/JsonWriter.h"
#include "tools/scan-photo/ScanStages.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: scan-photo IMAGE --out DIR [--inflate] [--gpu] [--level MARKERS.xml [--jetpack]] [--design KIND [--frame N]]\n"
               "       scan-photo --mask MASK.png --out DIR [--inflate] [--level MARKERS.xml [--jetpack]] [--design KIND [--frame N]]\n");
  return 2;
}

// The engine opens "Log.txt" in the current folder before main runs; this
// tool's log belongs with its output. The file that opening created is
// removed again while it is empty (one with text is an earlier log and is
// left alone).
void LeaveCurrentFolderLog() {
  CloseLogFile();
  std::error_code ec;
  if (std::filesystem::is_regular_file("Log.txt", ec) && std::filesystem::file_size("Log.txt", ec) == 0 && !ec) {
    std::filesystem::remove("Log.txt", ec);
  }
}

// Creates the output folder and opens the log in it; false, with the
// system's reason on standard error, when the folder cannot be made.
bool PrepareOutputFolder(const char* outDir) {
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec || !std::filesystem::is_directory(outDir, ec)) {
    std::fprintf(stderr, "scan-photo: cannot create the output folder \"%s\": %s\n", outDir,
                 ec ? ec.message().c_str() : "a file of that name is in the way");
    return false;
  }
  const std::string logPath = std::string(outDir) + "/Log.txt";
  if (!OpenLogFile(logPath.c_str())) {
    std::fprintf(stderr, "scan-photo: cannot write \"%s\": %s\n", logPath.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  LeaveCurrentFolderLog();
  const char* image = nullptr;
  const char* mask = nullptr;
  const char* outDir = nullptr;
  bool inflate = false;
  const char* level = nullptr;
  bool jetpack = false;
  bool gpu = false;
  TDesignResult design;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      outDir = argv[++i];
    } else if (std::strcmp(argv[i], "--mask") == 0 && i + 1 < argc) {
      mask = argv[++i];
    } else if (std::strcmp(argv[i], "--inflate") == 0) {
      inflate = true;
    } else if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc) {
      level = argv[++i];
    } else if (std::strcmp(argv[i], "--jetpack") == 0) {
      jetpack = true;
    } else if (std::strcmp(argv[i], "--gpu") == 0) {
      gpu = true;
    } else if (std::strcmp(argv[i], "--design") == 0 && i + 1 < argc) {
      design.requested = true;
      design.kindName = argv[++i];
    } else if (std::strcmp(argv[i], "--frame") == 0 && i + 1 < argc) {
      design.frame = std::atoi(argv[++i]);
    } else if (argv[i][0] != '-' && image == nullptr) {
      image = argv[i];
    } else {
      return Usage();
    }
  }
  if ((image == nullptr) == (mask == nullptr) || outDir == nullptr || design.frame < 0 ||
      (gpu && mask != nullptr)) {
    return Usage();
  }
  if (design.requested && ParseDesignKind(design.kindName.CStr()) < 0) {
    std::fprintf(stderr, "scan-photo: unknown design kind \"%s\"\n", design.kindName.CStr());
    return 2;
  }
  if (!PrepareOutputFolder(outDir)) {
    return 1;
  }

  // The context holds the detector's label image and the thresholder's dot
  // lists: too big for the stack.
  auto context = std::make_unique<TScanContext>();
  context->inputPath = image ? image : "";
  context->maskInputPath = mask ? mask : "";
  context->outDir = outDir;
  context->inflateRequested = inflate;
  context->levelMarkersPath = level ? level : "";
  context->jetpack = jetpack;

  const TArray<TScanStage>& stages = mask ? MaskStages() : (gpu ? GpuScanStages() : ScanStages());
  TArray<double> milliseconds;
  for (const TScanStage& stage : stages) {
    const int64 start = platform::PerfCounter();
    const TStageResult result = stage.run(*context);
    milliseconds.Append(MillisecondsSince(start));
    if (result == TStageResult::kFailed) {
      std::fprintf(stderr, "scan-photo: %s\n", context->error.CStr());
      return 1;
    }
    if (result == TStageResult::kDone) {
      break;
    }
  }
  if (design.requested && !RunDesign(*context, design)) {
    std::fprintf(stderr, "scan-photo: %s\n", context->error.CStr());
    return 1;
  }

  TJsonWriter json(stdout);
  json.BeginObject();
  for (int32 i = 0; i < milliseconds.Count(); ++i) {
    if (stages[i].report != nullptr) {
      stages[i].report(*context, json);
    }
  }
  ReportDesign(design, json);
  json.BeginObject("stage_ms");
  for (int32 i = 0; i < milliseconds.Count(); ++i) {
    json.Number(milliseconds[i], stages[i].name);
  }
  json.EndObject();
  json.EndObject();
  json.Finish();
  return 0;
}
