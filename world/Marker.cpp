#include "world/Marker.h"

#include <cstring>

#include "capture/DesignKind.h"
#include "core/Log.h"
#include "core/Scalar.h"

namespace {

const char* const kMarkerTypeNames[kMarkerTypeCount] = {
    "PLATFORM_ABS", "PLATFORM_REL", "PLATFORM_RAMP_ABS", "PLATFORM_RAMP_REL", "ELEVATOR", "STAR", "BUTTERFLY",
    "ENEMY",        "PLAYER",       "GOAL",              "TEXT",              "ARROW",    "TRIGGER",
};

// A key's text, or the fallback when the element has none (an element
// written without text gives no text either).
const char* TextOf(TXmlNode node, const char* key, const char* fallback) {
  const char* text = node.GetString(key, fallback);
  return text != nullptr ? text : fallback;
}

}  // namespace

const char* GetMarkerTypeName(int32 type) {
  return (type >= 1 && type <= kMarkerTypeCount) ? kMarkerTypeNames[type - 1] : nullptr;
}

int32 FindMarkerType(const char* text) {
  if (text == nullptr) {
    return MARKER_UNKNOWN;
  }
  for (int32 i = 0; i < kMarkerTypeCount; ++i) {
    if (std::strcmp(kMarkerTypeNames[i], text) == 0) {
      return i + 1;
    }
  }
  return MARKER_UNKNOWN;
}

bool TMarker::Read(TXmlNode node) {
  if (node.IsEmpty() || node.IsAttribute() || std::strcmp(node.GetName(), "marker") != 0) {
    return false;
  }
  const char* typeText = TextOf(node, "type", "PLATFORM_ABS");
  type = FindMarkerType(typeText);
  if (type == MARKER_UNKNOWN) {
    LogPrintf("TMarker::Read(): Unknown marker type \"%s\"; the marker places nothing.", typeText);
  }

  // Two numbers or nothing: a half-read text must not leave one coordinate
  // behind. The parser reads a bounded copy, so a long text cannot overrun;
  // "nan" or "inf" (logged by the reader) count as no number.
  float position[2] = {0.0f, 0.0f};
  const char* pos = node.GetString("pos", nullptr);
  if (node.GetFloats("pos", 2, position)) {
    x = position[0];
    y = position[1];
  } else {
    if (pos != nullptr) {
      LogPrintf("TMarker::Read(): \"pos\" \"%s\" does not give two numbers; the marker stands at the page's centre.",
                pos);
    }
    x = 0.5f;
    y = 0.5f;
  }

  // In double: degrees near the top of the float range would overflow on
  // the way to radians.
  angle = float(double(node.GetFloat("angle", 0.0f)) * double(kPi) / 180.0);
  height0 = node.GetInt("height0", 0);
  height1 = node.GetInt("height1", 1);
  radius = node.GetFloat("radius", 1.0f);
  text = TextOf(node, "text", "");
  skipRaiseAnim = node.GetBool("skipRaiseAnim", false);
  event = TextOf(node, "event", "");
  character = FindDesignKindByName(node.GetString("character", nullptr));
  return true;
}
