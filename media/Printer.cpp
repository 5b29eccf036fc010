/*
 * Sends pictures to a named printer and carries that choice from run to run in a small file of
 * fixed layout. PrintImage sends a page at once or, while the printer list is still awaited,
 * copies it into m_waitingPages. The list comes back through Update, where TakeList stores it,
 * makes the choice that was asked for and then empties the queue, so without calls to Update
 * waiting pages stay where they are. Names are held in UTF-16, as in the file, and turned into
 * UTF-8 for comparing, logging and printing.
 */
#include "media/Printer.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/FileStream.h"
#include "core/Log.h"
#include "core/Path.h"

namespace {

constexpr char kMagic[4] = {'P', 'R', 'N', 'T'};
constexpr int32 kDriverOffset = 4;
// The offsets follow from kNameUnits, so changing it moves the fields after the driver name and
// existing files no longer fit.
constexpr int32 kDeviceOffset = kDriverOffset + TPrinter::kNameUnits * 2;
constexpr int32 kSettingsOffset = kDeviceOffset + TPrinter::kNameUnits * 2;
// The printers come from CUPS; the driver field says so for whoever reads
// the file.
constexpr const char* kDriver = "CUPS";

void ReadUnits(const uint8* bytes, uint16* units) {
  for (int32 i = 0; i < TPrinter::kNameUnits; ++i) {
    // Low byte first, put together by hand, so the file reads the same whatever the machine's byte
    // order: 0x50 0x00 gives 0x0050.
    units[i] = uint16(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  // A name that fills its field is cut short rather than read past it.
  units[TPrinter::kNameUnits - 1] = 0;
}

void WriteUnits(const uint16* units, uint8* bytes) {
  for (int32 i = 0; i < TPrinter::kNameUnits; ++i) {
    bytes[2 * i] = uint8(units[i]);
    bytes[2 * i + 1] = uint8(units[i] >> 8);
  }
}

// The next code point of UTF-8 text; invalid or cut-off sequences give
// U+FFFD and move on by one byte.
uint32 NextCodePoint(const uint8*& p) {
  const uint32 lead = *p++;
  if (lead < 0x80) {
    return lead;
  }
  int32 extra = 0;
  uint32 code = 0;
  // Smallest code point that needs this many bytes. Anything lower is an overlong form, such as C0
  // 80 for zero, and is refused after the loop.
  uint32 least = 0;
  if ((lead & 0xe0) == 0xc0) {
    extra = 1, code = lead & 0x1f, least = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    extra = 2, code = lead & 0x0f, least = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    extra = 3, code = lead & 0x07, least = 0x10000;
  } else {
    return 0xfffd;
  }
  // Reads ahead on a copy, so a bad sequence leaves p just after the lead byte. The terminating
  // zero is not a continuation byte, so a sequence cut off by the end of the text stops there
  // instead of running past it. E2 82 AC builds up 0x2, 0x82, then 0x20AC.
  const uint8* q = p;
  for (int32 i = 0; i < extra; ++i, ++q) {
    if ((*q & 0xc0) != 0x80) {
      return 0xfffd;
    }
    code = code << 6 | (*q & 0x3f);
  }
  if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
    return 0xfffd;
  }
  p = q;
  return code;
}

}  // namespace

void Utf8ToUtf16(const char* text, uint16* out, int32 capacity) {
  int32 n = 0;
  const uint8* p = reinterpret_cast<const uint8*>(text != nullptr ? text : "");
  while (*p != 0) {
    const uint32 code = NextCodePoint(p);
    const int32 needed = code >= 0x10000 ? 2 : 1;
    // One unit stays free for the terminator, and a surrogate pair goes in whole or not at all:
    // with a capacity of 64, a pair fits while n is at most 61, a single unit while n is at most
    // 62.
    if (n + needed > capacity - 1) {
      break;
    }
    if (needed == 2) {
      // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten,
      // 0x200, give 0xDE00.
      out[n++] = uint16(0xd800 + ((code - 0x10000) >> 10));
      out[n++] = uint16(0xdc00 + ((code - 0x10000) & 0x3ff));
    } else {
      out[n++] = uint16(code);
    }
  }
  // Clears the whole rest rather than one unit, so a short name leaves nothing of an earlier,
  // longer one in the field, which SaveSettings writes out in full.
  for (int32 i = n; i < capacity; ++i) {
    out[i] = 0;
  }
}

bool Utf16ToUtf8(const uint16* units, int32 capacity, TString& out) {
  std::string text;
  for (int32 i = 0; i < capacity && units[i] != 0; ++i) {
    uint32 code = units[i];
    // A low surrogate is taken in together with its high one further down, so one met here has no
    // partner.
    if (code >= 0xdc00 && code <= 0xdfff) {
      out.Clear();
      return false;
    }
    if (code >= 0xd800 && code <= 0xdbff) {
      if (i + 1 >= capacity || units[i + 1] < 0xdc00 || units[i + 1] > 0xdfff) {
        out.Clear();
        return false;
      }
      // The increment steps over the low surrogate just checked. D83D DE00 gives 0x10000 + 0xF400
      // + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xd800) << 10) + (units[++i] - 0xdc00);
    }
    if (code < 0x80) {
      text += char(code);
    } else if (code < 0x800) {
      text += char(0xc0 | code >> 6);
      text += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      text += char(0xe0 | code >> 12);
      text += char(0x80 | ((code >> 6) & 0x3f));
      text += char(0x80 | (code & 0x3f));
    } else {
      text += char(0xf0 | code >> 18);
      text += char(0x80 | ((code >> 12) & 0x3f));
      text += char(0x80 | ((code >> 6) & 0x3f));
      text += char(0x80 | (code & 0x3f));
    }
  }
  out = text.c_str();
  return true;
}

TPrinter::TPrinter(const char* documentName_, const char* settingsPath_)
    : documentName(documentName_), settingsPath(settingsPath_) {}

TString TPrinter::GetChoiceName() const {
  TString name;
  // A failed conversion leaves the name empty, which callers see as no choice.
  Utf16ToUtf8(deviceName, kNameUnits, name);
  return name;
}

bool TPrinter::LoadSettings() {
  if (settingsPath.IsEmpty() || !FileExists(settingsPath)) {
    return false;
  }
  TFileReader reader(settingsPath);
  if (!reader.IsOpen()) {
    return false;
  }
  const int32 size = reader.GetRemaining();
  if (size != kFileSize && size != kLongFileSize) {
    LogPrintf("%s: %i bytes instead of %i or %i; no printer chosen yet", settingsPath.CStr(), size, kFileSize,
              kLongFileSize);
    return false;
  }
  TArray<uint8> bytes;
  if (!reader.ReadRemaining(bytes) || bytes.Count() != size) {
    return false;
  }
  if (std::memcmp(bytes.Data(), kMagic, sizeof(kMagic)) != 0) {
    LogPrintf("%s is not a printer choice; no printer chosen yet", settingsPath.CStr());
    return false;
  }
  uint16 driver[kNameUnits];
  uint16 device[kNameUnits];
  ReadUnits(bytes.Data() + kDriverOffset, driver);
  ReadUnits(bytes.Data() + kDeviceOffset, device);
  TString check;
  // Utf16ToUtf8 serves as a validity test here and its text is dropped. ReadUnits has zeroed the
  // last unit, so a name with a pair across units 62 and 63 keeps a lone high surrogate and is
  // refused. An empty driver name passes.
  if (device[0] == 0 || !Utf16ToUtf8(device, kNameUnits, check) || !Utf16ToUtf8(driver, kNameUnits, check)) {
    LogPrintf("%s holds no valid printer name; no printer chosen yet", settingsPath.CStr());
    return false;
  }
  std::memcpy(driverName, driver, sizeof(driverName));
  std::memcpy(deviceName, device, sizeof(deviceName));
  std::memcpy(settings, bytes.Data() + kSettingsOffset, sizeof(settings));
  return true;
}

bool TPrinter::SaveSettings() const {
  uint8 bytes[kFileSize] = {};
  std::memcpy(bytes, kMagic, sizeof(kMagic));
  WriteUnits(driverName, bytes + kDriverOffset);
  WriteUnits(deviceName, bytes + kDeviceOffset);
  std::memcpy(bytes + kSettingsOffset, settings, sizeof(settings));
  TFileWriter writer(settingsPath);
  if (!writer.IsOpen()) {
    LogPrintf("%s could not be created; the printer choice is not kept", settingsPath.CStr());
    return false;
  }
  const bool written = writer.Write(bytes, kFileSize);
  // Close stands first so that it runs after a failed write too; with the operands swapped it
  // would be skipped.
  if (!writer.Close() || !written) {
    LogPrintf("%s could not be written; the printer choice is not kept", settingsPath.CStr());
    return false;
  }
  return true;
}

bool TPrinter::StoreChoice(const char* printerName) {
  if (printerName == nullptr || printerName[0] == '\0') {
    return false;
  }
  Utf8ToUtf16(kDriver, driverName, kNameUnits);
  Utf8ToUtf16(printerName, deviceName, kNameUnits);
  // Settings loaded with an earlier choice do not carry over to the new printer.
  std::memset(settings, 0, sizeof(settings));
  return true;
}

void TPrinter::RefreshPrinters() {
  if (m_query.IsRunning()) {
    return;
  }
  m_query.Start();
  // Set even when a list was already known: until the answer arrives, ChooseNext refuses to work
  // from the old one.
  listState = LIST_ASKING;
}

void TPrinter::Update() {
  platform::TPrinterList list;
  if (m_query.Poll(&list)) {
    TakeList(list);
  }
}

void TPrinter::TakeList(const platform::TPrinterList& list) {
  printers.Clear();
  switch (list.status) {
    case platform::TPrintStatus::Ok:
      for (const std::string& name : list.names) {
        printers.Append(TString(name.c_str()));
      }
      listState = LIST_READY;
      break;
    case platform::TPrintStatus::NoService:
      listState = LIST_NO_SERVICE;
      LogLine("Printing: no print server (CUPS) answers");
      break;
    case platform::TPrintStatus::NoPrinter:
      listState = LIST_NO_PRINTER;
      LogLine("Printing: the print server has no printer");
      break;
    case platform::TPrintStatus::Failed:
      listState = LIST_FAILED;
      LogLine("Printing: the print server did not list its printers");
      break;
  }
  // listState must be set by now, since ChooseNext tests it. The flag is cleared whatever the
  // outcome, so several requests made during one query move the choice on only once. Waiting pages
  // come last and so go to the printer just chosen.
  if (m_advanceWhenListed) {
    m_advanceWhenListed = false;
    ChooseNext();
  }
  PrintWaitingPages();
}

bool TPrinter::ChooseNext() {
  if (listState != LIST_READY || printers.Count() == 0) {
    return false;
  }
  // Without a choice, or with one the server no longer has, the default
  // printer (first) comes first.
  const TString current = GetChoiceName();
  int32 next = 0;
  for (int32 i = 0; i < printers.Count(); ++i) {
    if (std::strcmp(printers[i].CStr(), current.CStr()) == 0) {
      // Wraps round: with three printers and the last one chosen, (2 + 1) % 3 is 0.
      next = (i + 1) % printers.Count();
      break;
    }
  }
  if (!StoreChoice(printers[next].CStr())) {
    return false;
  }
  if (!settingsPath.IsEmpty()) {
    // A failed save is only logged; the choice still holds in memory.
    SaveSettings();
  }
  return true;
}

bool TPrinter::ShowSetupDialog() {
  if (listState == LIST_READY) {
    return ChooseNext();
  }
  m_advanceWhenListed = true;
  RefreshPrinters();
  return false;
}

bool TPrinter::PrintImage(int32 width, int32 height, const uint8* pixels, int32 stride) {
  // Rounds a row up to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3) / 4 * 4 gives
  // 16.
  const int32 rowBytes = stride > 0 ? stride : (width * 3 + 3) / 4 * 4;
  // A page after one that waits goes after it.
  if (m_waitingPages.Count() > 0) {
    return KeepWaitingPage(width, height, pixels, rowBytes);
  }
  // Not known yet, the printers are still to be heard from; a server that
  // answered without printers is asked again, but for the next page.
  const bool listPending = listState == LIST_UNKNOWN || listState == LIST_ASKING;
  // Tried from left to right, so the file is read only when nothing is chosen, and the chooser
  // runs only when the file gives nothing. listPending has to be taken beforehand, because
  // ShowSetupDialog itself turns listState into LIST_ASKING.
  if (!HasChoice() && !LoadSettings() && !ShowSetupDialog()) {
    // The chooser has asked for the printers; the answer chooses one.
    if (listPending) {
      return KeepWaitingPage(width, height, pixels, rowBytes);
    }
    LogLine("Printing: no printer chosen; the page is not printed");
    return false;
  }
  return SendPage(width, height, pixels, rowBytes);
}

bool TPrinter::KeepWaitingPage(int32 width, int32 height, const uint8* pixels, int32 stride) {
  // Worked out in 64 bits, so a huge page cannot wrap round to a small size before the limit test;
  // the pixel array's count is an int32.
  const int64 bytes = int64(stride) * int64(height);
  if (pixels == nullptr || width <= 0 || height <= 0 || int64(stride) < int64(width) * 3 || bytes > INT32_MAX) {
    LogPrintf("Printing: a page of %i x %i pixels cannot be printed", width, height);
    return false;
  }
  TWaitingPage& page = m_waitingPages.AppendNew();
  page.width = width;
  page.height = height;
  page.stride = stride;
  page.pixels.SetCount(int32(bytes));
  std::memcpy(page.pixels.Data(), pixels, size_t(bytes));
  LogPrintf("Printing: the page waits for the list of printers (%i waiting)", m_waitingPages.Count());
  return true;
}

void TPrinter::PrintWaitingPages() {
  if (m_waitingPages.Count() == 0) {
    return;
  }
  if (!HasChoice() && !ChooseNext()) {
    LogPrintf("Printing: no printer to print on; %i waiting page(s) are not printed", m_waitingPages.Count());
    m_waitingPages.Clear();
    return;
  }
  // Taken out first: a page that fails is logged, not kept for ever.
  const TArray<TWaitingPage> pages(std::move(m_waitingPages));
  for (const TWaitingPage& page : pages) {
    SendPage(page.width, page.height, page.pixels.Data(), page.stride);
  }
}

bool TPrinter::SendPage(int32 width, int32 height, const uint8* pixels, int32 stride) {
  platform::TPrintPicture picture;
  picture.width = width;
  picture.height = height;
  picture.stride = stride;
  picture.pixels = pixels;
  std::string error;
  const TString printer = GetChoiceName();
  const platform::TPrintStatus status =
      platform::PrintPicture(printer.CStr(), documentName.CStr(), picture, kDotsPerInch, &error);
  if (status != platform::TPrintStatus::Ok) {
    LogPrintf("Printing on %s failed: %s", printer.CStr(), error.c_str());
    return false;
  }
  LogPrintf("Printed %i x %i pixels on %s", width, height, printer.CStr());
  return true;
}
