#pragma once
// Bitmap fonts for the data folder, rendered from a TrueType font with
// stb_truetype: every printable ASCII byte and the printable bytes from 0x80
// read as Windows-1252 (the game's texts are bytes; 0x80-0xFF reach the
// glyph table as the codes 0xFF80-0xFFFF), one glyph per cell at the cell's
// left, white on transparent, all on one power-of-two texture page.
#include <string>
#include <vector>

#include "core/Types.h"
#include "media/FontFile.h"

struct TFontStyle {
  const char* ttfPath;      // the TrueType file to render
  float pixelHeight;        // the em size in texture pixels
  const char* textureName;  // written into the font, relative to it
  int32 wrapMode;           // TFontFile::kWrapWords or character wrap
  float lineSpacing;        // pixels between lines
};

struct TGeneratedFont {
  TFontFile file;
  int32 width = 0;  // of the glyph texture
  int32 height = 0;
  std::vector<uint32> argb;  // rows from the top
};

// False with the reason when the TrueType file cannot be read or rendered.
bool GenerateFont(const TFontStyle& style, TGeneratedFont& font, std::string& error);

// The Unicode character a text byte stands for (Windows-1252); 0 for the
// bytes that stand for none (controls and the five unassigned ones).
uint32 CharacterOfByte(uint8 byte);
