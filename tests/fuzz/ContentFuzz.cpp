// libFuzzer target: the bytes of a level's marker file or of "menus.xml",
// read as the game reads them: every element that is a marker through
// TMarker::Read, and the "label" and "item" children of every element
// through the menu's readers. Whatever the bytes, each number read must be
// finite and each height sum and integer conversion the game makes of them
// defined (the sanitizers stop the run on one that is not).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Color.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/Scalar.h"
#include "core/Xml.h"
#include "FuzzInput.h"
#include "game/MenuFile.h"
#include "world/Marker.h"

namespace {

void RequireFinite(float value) {
  if (!std::isfinite(value)) {
    std::abort();
  }
}

float ReadMarker(const TXmlNode& node) {
  TMarker marker;
  if (!marker.Read(node)) {
    return 0.0f;
  }
  for (const float value : {marker.x, marker.y, marker.angle, marker.radius}) {
    RequireFinite(value);
  }
  // The page pixel of the marker on the largest page, and a relative height
  // on a parent of the same heights, as the platforms take them.
  const int32 pixel = TruncateClamped(512.0f * marker.x, 0, 65535) + TruncateClamped(512.0f * marker.y, 0, 65535);
  const int32 sum = SaturatingAdd(marker.height0, marker.height1);
  return float(pixel) + float(sum) + float(marker.character) + float(marker.type);
}

float ReadMenuChild(const TXmlNode& node) {
  if (std::strcmp(node.GetName(), "label") == 0) {
    TMenuLabel label;
    ReadMenuLabel(node, label);
    for (const float value : {label.x, label.y, label.scale}) {
      RequireFinite(value);
    }
    return float(label.color & 0xffu) + float(label.alignX);
  }
  if (std::strcmp(node.GetName(), "item") == 0) {
    TMenuItem item;
    ReadMenuItem(node, item);
    for (const float value : {item.x, item.y, item.scale}) {
      RequireFinite(value);
    }
    return float(item.colorOff & 0xffu) + float(item.alignX) + (item.enabled ? 1.0f : 0.0f);
  }
  return 0.0f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CloseLogFile();  // no Log.txt growing with every refused value
  UseFuzzInputFile("content_fuzz_input", ".xml");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteFuzzInput(data, size)) {
    return 0;
  }
  TRefPtr<TResXml> xml = LoadXmlFile(FuzzInputPath().c_str());
  const TXmlNode root = xml->GetRoot();
  float sink = 0.0f;
  for (int32 i = 0; i < root.GetChildCount(); ++i) {
    const TXmlNode child = root.GetChild(i);
    sink += ReadMarker(child);
    for (int32 k = 0; k < child.GetChildCount(); ++k) {
      const TXmlNode grandchild = child.GetChild(k);
      if (!grandchild.IsAttribute()) {
        sink += ReadMenuChild(grandchild);
      }
    }
  }
  volatile float keep = sink;
  (void)keep;
  g_assertFailed = 0;
  return 0;
}
