#pragma once
// The game's print of a task page, painted on the processor.
//
// The page's marks are laid out by the game's own print page (the task's
// name and code, every marker's icon and its height labels, the TEXT
// markers' texts) and painted with the game's built icon sheet and marker
// font as the card draws them (texture times tint, the font's alpha edge,
// blended over the paper), with the frame's red dots and jump guide: the
// paper a photographed task page shows, for the page simulator.
//
//   pagesim::TTaskPrint print;
//   if (print.Load(dataFolder)) {
//     TArray<uint8> sheet;
//     print.Print(task, sheet);
//     params.printedPage = sheet.Data();
//   }
#include <string>

#include "core/Array.h"
#include "core/Types.h"
#include "media/FontFile.h"

class TTask;

namespace pagesim {

class TTaskPrint {
 public:
  // Reads "MarkerIcons.dds", "marker.fnb" and the font's glyph texture from
  // the data folder (a path ending in a separator); false, saying why in
  // `problem`, when one is missing or unreadable.
  bool Load(const char* dataFolder, std::string* problem = nullptr);

  // The printed task page in the print layout: kPrintedWidth x
  // kPrintedHeight pixels of red, green, blue, the top row first (what
  // TFrameParams::printedPage takes), one page unit a pixel. The jetpack's
  // guide stands in for the jump's when the task's designs hold it.
  void Print(const TTask& task, TArray<uint8>& sheet) const;

  // A picture as the painter reads it: bytes blue, green, red, alpha.
  struct TPicture {
    int32 width = 0;
    int32 height = 0;
    TArray<uint8> pixels;
  };

 private:
  TPicture m_icons;
  TPicture m_glyphs;
  TFontFile m_font;
};

}  // namespace pagesim
