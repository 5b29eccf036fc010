/*
 * Turns one label or item element of the menu file into its record, with a default for each
 * missing key. Both readers reset the record before filling it, so nothing of an earlier menu
 * survives in a slot that is used again, and they share the helpers for colour, position and
 * alignment.
 */
#include "game/MenuFile.h"

#include <cfloat>
#include <cstring>

#include "core/Color.h"
#include "core/HashName.h"

namespace {

constexpr float kLabelColor[4] = {0.29f, 0.46f, 0.29f, 1.0f};
constexpr float kSelectedColor[4] = {0.97f, 0.55f, 0.12f, 1.0f};
constexpr float kActiveColor[4] = {0.3f, 0.55f, 0.3f, 1.0f};
constexpr float kOffColor[4] = {0.68f, 0.68f, 0.68f, 1.0f};

// Colours are opaque whatever the file says.
uint32 ReadColor(const TXmlNode& node, const char* key, const float fallback[4]) {
  float value[4];
  node.GetVector4(key, fallback, value);
  return TColor(value[0], value[1], value[2], 1.0f).ToARGB() | 0xff000000u;
}

// x and y from the top; anything but exactly two finite numbers gives the
// middle.
void ReadPosition(const TXmlNode& node, float& x, float& y) {
  float pos[2] = {400.0f, 300.0f};
  if (!node.GetFloats("pos", 2, pos)) {
    pos[0] = 400.0f;
    pos[1] = 300.0f;
  }
  x = pos[0];
  // The file counts y down from the top, the interface space up from the bottom: a "pos" of 100
  // and 150 becomes x 100, y 450.
  y = 600.0f - pos[1];
}

// Gives 0 for the beginning, 1 for the middle and 2 for the end; an unknown word counts as the
// middle.
int32 ReadAlign(const TXmlNode& node) {
  const char* text = ReadMenuText(node, "alignX", "ALIGN_MID");
  if (std::strcmp(text, "ALIGN_BEG") == 0) {
    return 0;
  }
  if (std::strcmp(text, "ALIGN_END") == 0) {
    return 2;
  }
  return 1;
}

}  // namespace

const char* ReadMenuText(const TXmlNode& node, const char* key, const char* fallback) {
  const char* text = node.GetString(key, fallback);
  return text != nullptr ? text : fallback;
}

void ReadMenuLabel(const TXmlNode& node, TMenuLabel& label) {
  label = TMenuLabel();
  label.id = HashName(ReadMenuText(node, "id", "UNKNOWN"));
  label.color = ReadColor(node, "color", kLabelColor);
  label.text = ReadMenuText(node, "text", "");
  ReadPosition(node, label.x, label.y);
  label.scale = node.GetFloat("scale", 1.0f);
  label.alignX = ReadAlign(node);
  label.shadow = node.GetBool("shadow", true);
}

void ReadMenuItem(const TXmlNode& node, TMenuItem& item) {
  item = TMenuItem();
  item.id = HashName(ReadMenuText(node, "id", "UNKNOWN"));
  item.text = ReadMenuText(node, "text", "");
  item.scale = node.GetFloat("scale", 1.0f);
  ReadPosition(node, item.x, item.y);
  item.alignX = ReadAlign(node);
  item.enabled = node.GetBool("enabled", true);
  item.colorSelected = ReadColor(node, "colorSelected", kSelectedColor);
  item.colorActive = ReadColor(node, "colorActive", kActiveColor);
  item.colorOff = ReadColor(node, "colorOff", kOffColor);
  for (int32 axis = 0; axis < 3; ++axis) {
    // With its minimum above its maximum the box contains no point, and growing it by min and max
    // would start cleanly from the first point.
    item.hitBoxMin[axis] = FLT_MAX;
    item.hitBoxMax[axis] = -FLT_MAX;
  }
}
