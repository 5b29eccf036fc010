#pragma once
// TPrinter: prints the pages the player draws on (task pages, design sheets,
// the boss puzzle) and remembers which printer the player chose.
//
// A page is a 24-bit picture printed at 150 dots per inch in the middle of
// the sheet, as one job named by the document name ("Zephrane"). The
// printers are those of the print server, its default one first. Choosing
// never stops the game: the list is fetched on a worker thread, and each
// ShowSetupDialog (the fax box's SELECT PRINTER) moves the choice on to the
// next printer of the last list and saves it.
//
// The choice lives in the settings file ("./Printer.dat", 472 bytes):
//   0    "PRNT"
//   4    driver name, 64 UTF-16 units, zero-terminated in the field ("CUPS")
//   132  device name, 64 UTF-16 units, zero-terminated: the printer's name
//   260  212 bytes of printer settings (kept, all zero from this game)
// Files of 480 bytes are read as well (their first 472 bytes hold the same
// fields; the rest is ignored); the game writes 472. A file of another size
// or magic, or with no printer name, is no choice; the file is written whole
// or not at all.
//
// Game thread only (the list query keeps its own thread).
#include "core/Array.h"
#include "core/String.h"
#include "core/Types.h"
#include "platform/Printer.h"

class TPrinter {
 public:
  static constexpr int32 kNameUnits = 64;
  static constexpr int32 kSettingsBytes = 212;
  static constexpr int32 kFileSize = 4 + 2 * kNameUnits * 2 + kSettingsBytes;  // 472
  // The other size such files are found with: the fields, then 8 bytes more.
  static constexpr int32 kLongFileSize = 480;
  static constexpr int32 kDotsPerInch = 150;

  // What the game knows about the printers, for the fax box to say.
  enum TListState : int32 {
    LIST_UNKNOWN = 0,  // not asked yet
    LIST_ASKING,       // a query runs
    LIST_READY,        // printers are known
    LIST_NO_SERVICE,   // no print server answers
    LIST_NO_PRINTER,   // the server has no printer
    LIST_FAILED,       // the server refused the question
  };

  // Stores both; an empty settings path means no settings file. No printer
  // is chosen.
  TPrinter(const char* documentName, const char* settingsPath);
  ~TPrinter() = default;
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // Prints a picture of width x height pixels, bytes blue, green, red, the
  // bottom row first, rows `stride` bytes apart; a stride of 0 means rows
  // padded to a multiple of 4 bytes. With no printer chosen the settings
  // file is read, and failing that ShowSetupDialog picks one. While the
  // printers are still to be heard from (asked for, or never asked), a copy
  // of the page waits and is printed on the chosen printer (the server's
  // default one) as soon as the list arrives (Update); later pages wait
  // behind it. True when the page reached the server or waits; false when
  // no printer could be chosen or the page did not reach the server
  // (logged).
  bool PrintImage(int32 width, int32 height, const uint8* pixels, int32 stride = 0);
  // Pages waiting for the printer list.
  int32 GetWaitingPageCount() const { return m_waitingPages.Count(); }

  // The game's printer chooser: with a list of printers known, chooses the
  // one after the current choice (the default one when none is chosen or
  // the choice is not in the list), saves it unless the settings path is
  // empty, and returns true. Without a list it asks for one and returns
  // false; the choice then moves on as soon as the answer arrives (Update).
  bool ShowSetupDialog();

  // Starts a fresh query for the printers unless one runs.
  void RefreshPrinters();
  // Takes in the answer of a finished query, and prints the pages that
  // waited for it. Call once a frame.
  void Update();

  // True only for a settings file of kFileSize or kLongFileSize bytes
  // starting with "PRNT" whose device name is a non-empty, valid name; the
  // record is changed only then. Names are terminated inside their fields
  // whatever the file holds.
  bool LoadSettings();
  // Writes the whole file; false when it could not be put in place.
  bool SaveSettings() const;
  // Chooses a printer by name: false for an empty name. Names longer than
  // 63 UTF-16 units are cut there (never inside a character).
  bool StoreChoice(const char* printerName);

  bool HasChoice() const { return deviceName[0] != 0; }
  // The chosen printer's name (UTF-8); empty when none.
  TString GetChoiceName() const;
  TListState GetListState() const { return listState; }
  const TArray<TString>& GetPrinters() const { return printers; }

  TString documentName;
  TString settingsPath;
  uint16 driverName[kNameUnits] = {};
  uint16 deviceName[kNameUnits] = {};
  uint8 settings[kSettingsBytes] = {};

 private:
  // A copy of a page printed before the printer list came in.
  struct TWaitingPage {
    int32 width = 0;
    int32 height = 0;
    int32 stride = 0;
    TArray<uint8> pixels;
  };

  void TakeList(const platform::TPrinterList& list);
  bool ChooseNext();
  bool KeepWaitingPage(int32 width, int32 height, const uint8* pixels, int32 stride);
  void PrintWaitingPages();
  bool SendPage(int32 width, int32 height, const uint8* pixels, int32 stride);

  platform::TPrinterListQuery m_query;
  TArray<TWaitingPage> m_waitingPages;
  TArray<TString> printers;
  TListState listState = LIST_UNKNOWN;
  bool m_advanceWhenListed = false;
};

// UTF-8 text as at most `capacity` - 1 UTF-16 units, zero-terminated, never
// cutting a character in two; invalid bytes become U+FFFD.
void Utf8ToUtf16(const char* text, uint16* out, int32 capacity);
// Zero-terminated UTF-16 units (within `capacity`) as UTF-8; false, with out
// empty, for an unpaired surrogate.
bool Utf16ToUtf8(const uint16* units, int32 capacity, TString& out);
