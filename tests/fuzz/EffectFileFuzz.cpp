// libFuzzer target: the text of an effect file, parsed.
#include <cstddef>
#include <cstdint>

#include "media/EffectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) {
    return 0;
  }
  TEffectFile file;
  TString errors;
  if (file.Parse(reinterpret_cast<const char*>(data), int32(size), errors)) {
    for (const TEffectTechnique& technique : file.techniques) {
      for (const TEffectPass& pass : technique.passes) {
        // A parsed file promises that every pass names programs it has.
        if (file.FindProgram(pass.vertexProgram.CStr()) == nullptr ||
            file.FindProgram(pass.fragmentProgram.CStr()) == nullptr) {
          __builtin_trap();
        }
      }
    }
  }
  return 0;
}
