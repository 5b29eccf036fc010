#pragma once
// What "menus.xml" says of one label or one item of a menu: the records TMenu
// keeps, and the readers that fill them from their elements. Every number
// is read finite ("nan" and "inf" are logged and give the default); the
// menu itself decides which elements it reads and finds the scene nodes.
#include "core/String.h"
#include "core/Types.h"
#include "core/Xml.h"

class TSceneSpatial;

struct TMenuLabel {
  uint32 id = 0;
  TString text;
  float x = 0.0f;
  float y = 0.0f;
  uint32 color = 0;
  int32 alignX = 1;
  float scale = 1.0f;
  bool shadow = true;
};

struct TMenuItem {
  uint32 id = 0;
  TString text;
  float scale = 1.0f;
  float x = 0.0f;
  float y = 0.0f;
  bool enabled = true;
  int32 textMinX = 0;
  int32 textMaxX = 0;
  int32 textMinY = 0;
  int32 textMaxY = 0;
  int32 alignX = 1;
  uint32 colorSelected = 0;
  uint32 colorActive = 0;
  uint32 colorOff = 0;
  TSceneSpatial* hitNode = nullptr;
  TSceneSpatial* showNode = nullptr;
  float hitBoxMin[3] = {0.0f, 0.0f, 0.0f};
  float hitBoxMax[3] = {0.0f, 0.0f, 0.0f};
};

// Fills the label from a "label" element; what it lacks takes the defaults.
void ReadMenuLabel(const TXmlNode& node, TMenuLabel& label);
// Fills the item from an "item" element as ReadMenuLabel does, its scene
// nodes left to the menu (none) and its hit box one nothing hits.
void ReadMenuItem(const TXmlNode& node, TMenuItem& item);
// A key's text, the fallback when it is missing or empty of text.
const char* ReadMenuText(const TXmlNode& node, const char* key, const char* fallback);
