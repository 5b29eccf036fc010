// libFuzzer target: the bytes of a character body file, parsed and, when
// accepted, walked the way skinning walks a body (every index into the
// vertices and the reference points), so anything the checks let through
// that points outside its arrays shows up under the sanitizers.
#include <cstddef>
#include <cstdint>

#include "capture/BodyFile.h"
#include "core/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CloseLogFile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7fffffff) {
    return 0;
  }
  TBodyFile body;
  TString problem;
  if (!body.Parse(data, int32(size), problem)) {
    return 0;
  }
  float sink = 0.0f;
  for (const uint16 index : body.indices) {
    sink += body.vertices[index].x + body.referencePoints[index].y;
  }
  volatile float keep = sink;
  (void)keep;
  return 0;
}
