// The printer: the remembered choice in its settings file, the game's own
// printer chooser, and pages sent to a print server of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "media/Printer.h"
#include "platform/Image.h"
#include "support/PrivateCupsd.h"
#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"

namespace {

namespace fs = std::filesystem;

// Existing content is truncated, so a loop of cases can write the same path again and each case
// sees only its own bytes.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A settings file as the game writes it, with a device name of UTF-16 units.
std::vector<uint8_t> SettingsFile(const std::u16string& device) {
  // Every field that is not written below stays zero, so the magic sits at 0, the driver name at 4
  // and the device name at 132, and zero units end both names unless a name fills its field.
  std::vector<uint8_t> bytes(TPrinter::kFileSize, 0);
  std::memcpy(bytes.data(), "PRNT", 4);
  const char16_t driver[] = u"CUPS";
  // Only the low byte of each unit is written. The letters are ASCII, so the high bytes are the
  // zeros already there: 'C' lands at 4, 'U' at 6, 'P' at 8 and 'S' at 10.
  for (int i = 0; i < 4; ++i) bytes[4 + 2 * i] = uint8_t(driver[i]);
  // The cap keeps a long name inside its 128 bytes, 132 to 259. A name of exactly 64 units
  // therefore leaves no terminator, which one of the tests below relies on.
  for (size_t i = 0; i < device.size() && i < 64; ++i) {
    bytes[132 + 2 * i] = uint8_t(device[i]);
    // Units are stored low byte first. The high byte matters for names beyond Latin-1 and for the
    // surrogate case: 0xd800 becomes 00 d8.
    bytes[132 + 2 * i + 1] = uint8_t(device[i] >> 8);
  }
  return bytes;
}

// Each test works on a Printer.dat in its own scratch folder. The file does not exist until the
// test writes it or a printer saves it.
class PrinterSettings : public ::testing::Test {
 protected:
  testfiles::ScratchFolder scratch;
  std::string Path() const { return (scratch.Folder() / "Printer.dat").string(); }
};

TEST_F(PrinterSettings, ChoiceRoundTripsThroughTheFile) {
  TPrinter printer("Zephrane", Path().c_str());
  // The name holds a letter that takes two bytes in UTF-8 and one UTF-16 unit, so both conversions
  // have to be right for it to come back unchanged.
  ASSERT_TRUE(printer.StoreChoice("Büro-Drucker"));
  ASSERT_TRUE(printer.SaveSettings());
  EXPECT_EQ(fs::file_size(Path()), 472u);

  // A second object is used so that the name can only have come from the file, not from what the
  // first one still holds in memory.
  TPrinter again("Zephrane", Path().c_str());
  ASSERT_TRUE(again.LoadSettings());
  EXPECT_STREQ(again.GetChoiceName().CStr(), "Büro-Drucker");
  // The whole field is compared, including the units after the terminator.
  EXPECT_EQ(std::memcmp(again.driverName, printer.driverName, sizeof(printer.driverName)), 0);
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Folder()), fs::directory_iterator()), 1);
}

TEST_F(PrinterSettings, FilesOfBothSizesAreReadAndTheShortOneIsWritten) {
  // Files of 480 bytes carry the same fields in their first 472; whatever
  // follows them is not read.
  std::vector<uint8_t> longFile = SettingsFile(u"Laser");
  // The eight added bytes are 0xee rather than zero, so if any of them were taken for settings,
  // the all-zero check further down would fail.
  longFile.resize(TPrinter::kLongFileSize, 0xee);
  // The sizes one above and one below show that the length must match exactly. A reader that
  // accepted anything of at least 472 bytes would wrongly take the 479-byte file.
  std::vector<uint8_t> longFileOneMore = longFile;
  longFileOneMore.push_back(0);
  std::vector<uint8_t> longFileOneLess = longFile;
  longFileOneLess.pop_back();
  struct TCase {
    const char* what;
    std::vector<uint8_t> bytes;
    bool read;
  };
  const TCase cases[] = {
      {"472 bytes", SettingsFile(u"Laser"), true},
      {"480 bytes", longFile, true},
      {"479 bytes", longFileOneLess, false},
      {"481 bytes", longFileOneMore, false},
  };
  for (const TCase& c : cases) {
    WriteFile(Path(), c.bytes);
    // A fresh printer for each case means that a refused file must leave the choice name empty;
    // nothing carries over from the case before.
    TPrinter printer("Zephrane", Path().c_str());
    EXPECT_EQ(printer.LoadSettings(), c.read) << c.what;
    EXPECT_STREQ(printer.GetChoiceName().CStr(), c.read ? "Laser" : "") << c.what;
    if (c.read) {
      EXPECT_TRUE(std::all_of(printer.settings, printer.settings + TPrinter::kSettingsBytes,
                              [](uint8 b) { return b == 0; }))
          << c.what << ": the bytes after the fields are not settings";
      // Saved again, the choice takes the size of its fields.
      ASSERT_TRUE(printer.SaveSettings()) << c.what;
      // A choice read from 480 bytes is written back as 472, so the long form is not kept.
      EXPECT_EQ(fs::file_size(Path()), uintmax_t(TPrinter::kFileSize)) << c.what;
    }
  }
}

TEST_F(PrinterSettings, DamagedFilesMeanNoChoiceAndLeaveTheRecord) {
  std::vector<uint8_t> wrongMagic = SettingsFile(u"Laser");
  wrongMagic[0] = 'X';
  std::vector<uint8_t> longer = SettingsFile(u"Laser");
  longer.push_back(0);
  std::vector<uint8_t> shorter = SettingsFile(u"Laser");
  shorter.pop_back();
  // The hex escape ends at 'r', which is no hex digit, so the name holds a high surrogate followed
  // by an ordinary letter. Size and magic are right, leaving the name as the only reason to refuse
  // the file.
  std::vector<uint8_t> loneSurrogate = SettingsFile(u"Las\xd800r");
  struct TCase {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The cases cover length, magic and name separately. Apart from the first two, which are also
  // far too short, each differs from a readable file in one respect.
  const TCase cases[] = {
      {"empty", {}},
      {"magic only", {'P', 'R', 'N', 'T'}},
      {"one byte short", shorter},
      {"one byte long", longer},
      {"another magic", wrongMagic},
      {"no printer name", SettingsFile(u"")},
      {"unpaired surrogate", loneSurrogate},
  };
  for (const TCase& c : cases) {
    WriteFile(Path(), c.bytes);
    TPrinter printer("Zephrane", Path().c_str());
    // A choice is stored before loading so that the test can tell an untouched record from one
    // that was cleared or half overwritten by the failed load.
    ASSERT_TRUE(printer.StoreChoice("Kept"));
    EXPECT_FALSE(printer.LoadSettings()) << c.what;
    EXPECT_STREQ(printer.GetChoiceName().CStr(), "Kept") << c.what;
  }
}

TEST_F(PrinterSettings, NamesAreTerminatedInsideTheirFields) {
  // A name that fills all 64 units of its field has no terminator in the
  // file: it is read as its first 63.
  const std::u16string full(64, u'A');
  WriteFile(Path(), SettingsFile(full));
  TPrinter printer("Zephrane", Path().c_str());
  ASSERT_TRUE(printer.LoadSettings());
  EXPECT_EQ(printer.GetChoiceName().Length(), 63);
  // Index 63 is the last of the 64 units, so the terminator replaces the final letter instead of
  // going past the field.
  EXPECT_EQ(printer.deviceName[63], 0);

  // A chosen name of 70 characters is stored as its first 63; a character
  // outside the basic plane is never cut in half.
  ASSERT_TRUE(printer.StoreChoice(std::string(70, 'B').c_str()));
  EXPECT_EQ(printer.GetChoiceName().Length(), 63);
  // 62 letters and a surrogate pair make 64 units, one more than the 63 that fit. Cutting at 63
  // would keep half of the pair, so the whole character is dropped and 62 letters remain.
  const std::string emoji = std::string(62, 'C') + "\xF0\x9F\x96\xA8";  // a printer, two units
  ASSERT_TRUE(printer.StoreChoice(emoji.c_str()));
  EXPECT_STREQ(printer.GetChoiceName().CStr(), std::string(62, 'C').c_str());
  // An empty name is refused, in line with a settings file without a printer name counting as no
  // choice.
  EXPECT_FALSE(printer.StoreChoice(""));
}

TEST_F(PrinterSettings, AFailedWriteKeepsTheOldFile) {
  // The parent folder does not exist, so the file cannot be created whatever rights the user has.
  TPrinter printer("Zephrane", (scratch.Folder() / "missing" / "Printer.dat").string().c_str());
  ASSERT_TRUE(printer.StoreChoice("Laser"));
  EXPECT_FALSE(printer.SaveSettings());

  WriteFile(Path(), SettingsFile(u"Old"));
  // Without write permission on the folder no entry can be created or renamed in it, though
  // Printer.dat itself stays writable. The save is thus expected to fail because it needs a new
  // entry, not because the old file is locked.
  fs::permissions(scratch.Folder(), fs::perms::owner_read | fs::perms::owner_exec);
  TPrinter locked("Zephrane", Path().c_str());
  ASSERT_TRUE(locked.StoreChoice("New"));
  if (access(scratch.Folder().c_str(), W_OK) != 0) {  // root writes anyway
    EXPECT_FALSE(locked.SaveSettings());
  }
  // The rights are given back before the test ends, because removing the folder's contents needs
  // write permission too.
  fs::permissions(scratch.Folder(), fs::perms::owner_all);
  // Only the load is checked, not the name: when the user can write regardless of the rights, no
  // save is attempted and the file still has to be readable.
  TPrinter reader("Zephrane", Path().c_str());
  ASSERT_TRUE(reader.LoadSettings());
}

TEST_F(PrinterSettings, PagesWaitForTheListAndAreNamedInTheLogWhenNoPrinterAnswers) {
  // The variable must be set before the printers are asked for, so that the request goes to a
  // socket path where nothing listens instead of the machine's own print service.
  setenv("CUPS_SERVER", (scratch.Folder() / "no-server.sock").c_str(), 1);
  testfiles::ScratchLog log;
  TPrinter printer("Zephrane", Path().c_str());
  printer.RefreshPrinters();  // as the fax box asks when it opens
  // One pixel takes three bytes and its row is padded to four, hence the fourth byte.
  const uint8_t pixel[4] = {1, 2, 3, 0};
  // True here means that the page was accepted to wait, not that it was printed; both pages are
  // dropped later in this test.
  EXPECT_TRUE(printer.PrintImage(1, 1, pixel));
  EXPECT_TRUE(printer.PrintImage(1, 1, pixel));
  EXPECT_EQ(printer.GetWaitingPageCount(), 2);
  // The deadline turns an answer that never comes into a failed state check below instead of a
  // test that hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (printer.GetListState() == TPrinter::LIST_ASKING && std::chrono::steady_clock::now() < deadline) {
    printer.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(printer.GetListState(), TPrinter::LIST_NO_SERVICE);
  EXPECT_EQ(printer.GetWaitingPageCount(), 0);
  // Both pages are reported in one line with their count, not in a line each.
  EXPECT_EQ(log.Count("2 waiting page(s) are not printed"), 1) << log.Text();
  // No printer was ever chosen, so there is nothing to remember and no settings file may appear.
  EXPECT_FALSE(fs::exists(Path()));
}

TEST(PrintPng, CarriesTheResolutionAndHonoursTheStride) {
  // 3 x 2 pixels, rows of 12 bytes (9 used), bottom row first.
  const uint8_t pixels[24] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0,  // bottom
                              1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0}; // top
  platform::TPrintPicture picture{3, 2, 12, pixels};
  std::vector<uint8_t> png;
  ASSERT_TRUE(platform::EncodePrintPng(picture, 150, &png));
  const std::string bytes(png.begin(), png.end());
  // The chunk is found by its type letters. PNG requires it to come before the picture data, which
  // the order check below confirms.
  const size_t phys = bytes.find("pHYs");
  ASSERT_NE(phys, std::string::npos);
  EXPECT_LT(phys, bytes.find("IDAT"));
  // Skipping the four type letters leads to the chunk's data: horizontal and vertical resolution
  // as big-endian 32-bit numbers, then one unit byte at index 8.
  const uint8_t* v = png.data() + phys + 4;
  // 150 dots per inch divided by 0.0254 metres per inch is 5905.5, rounded to 5906.
  EXPECT_EQ(uint32_t(v[0] << 24 | v[1] << 16 | v[2] << 8 | v[3]), 5906u);  // 150 dpi in pixels per metre
  // Unit 1 is the metre; with 0 the numbers would give only a pixel aspect ratio and no print
  // size.
  EXPECT_EQ(v[8], 1);

  // A row of three pixels needs 9 bytes, so a stride of 8 would make rows overlap and the encoder
  // has to refuse it.
  picture.stride = 8;  // shorter than a row
  EXPECT_FALSE(platform::EncodePrintPng(picture, 150, &png));
}

// --- a print server of the test's own -----------------------------------

std::string JobOption(int job, const char* name) {
  // cupsDoRequest frees the request it is given, so only the response is deleted here. An
  // attribute that is absent yields an empty string, which fails the caller's comparison.
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  std::string value;
  // IPP_TAG_ZERO matches an attribute of any type, and the value is turned into text, so a number
  // compares as a string such as "150".
  if (ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO)) {
    char text[256];
    ippAttributeString(a, text, sizeof(text));
    value = text;
  }
  ippDelete(response);
  return value;
}

// Tests here need a real cupsd and are skipped where it is not installed. TearDown runs after a
// skip as well, so it also stops a server that was never started.
class PrinterWithServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testcups::PrivateCupsd::Available()) {
      GTEST_SKIP() << "cupsd is not installed (tools/install-deps.sh brings it)";
    }
  }
  void TearDown() override {
    server.Stop();
    // Later tests of this program find no server unless they start one.
    setenv("CUPS_SERVER", (scratch.Folder() / "no-server.sock").c_str(), 1);
  }

  // Polls the printer list like the fax box does each frame.
  static void WaitForList(TPrinter& printer) {
    // On a timeout this returns with the list still being asked for, so callers check the state
    // themselves afterwards.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (printer.GetListState() == TPrinter::LIST_ASKING && std::chrono::steady_clock::now() < deadline) {
      printer.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The folder must be declared before the server, whose path is built from it. Members are
  // destroyed in reverse order, so the server also goes before the folder it lives in.
  testfiles::ScratchFolder scratch;
  testcups::PrivateCupsd server{scratch.Folder() / "cups"};
};

TEST_F(PrinterWithServer, PrintsOnePageAtThePrintResolutionOnTheDefaultPrinter) {
  std::string error;
  // The default printer is given second, so finding it first in the list shows that it was moved
  // there and not merely kept in the order of creation.
  ASSERT_TRUE(server.Start({{"Alpha", false}, {"Plotter", true}}, &error)) << error;

  const platform::TPrinterList list = platform::ListPrinters();
  ASSERT_EQ(list.status, platform::TPrintStatus::Ok);
  ASSERT_EQ(list.names.size(), 2u);
  EXPECT_EQ(list.names[0], "Plotter") << "the default printer comes first";
  EXPECT_EQ(list.names[1], "Alpha");

  // A printed page: 792 x 1024, rows padded to 4 bytes, bottom row first;
  // the top row is red.
  const int32 w = 792, h = 1024, stride = (w * 3 + 3) / 4 * 4;
  std::vector<uint8_t> pixels(size_t(stride) * h, 255);
  for (int32 x = 0; x < w; ++x) {
    // Rows run from bottom to top, so the last row in memory is the top one. Bytes are blue,
    // green, red, which makes 0, 0, 255 red.
    uint8_t* p = &pixels[size_t(h - 1) * stride + x * 3];
    p[0] = 0, p[1] = 0, p[2] = 255;
  }
  const std::string settings = (scratch.Folder() / "Printer.dat").string();
  TPrinter printer("Zephrane", settings.c_str());
  printer.RefreshPrinters();
  WaitForList(printer);
  ASSERT_EQ(printer.GetListState(), TPrinter::LIST_READY);
  ASSERT_TRUE(printer.PrintImage(w, h, pixels.data())) << server.ErrorLog();
  // There was no settings file and no earlier choice, so the name comes from the default printer
  // of the list.
  EXPECT_STREQ(printer.GetChoiceName().CStr(), "Plotter");
  EXPECT_TRUE(fs::exists(settings)) << "the choice is remembered";

  testcups::TFinishedJob job;
  // Printing only hands the job over; its state and output are settled once the server has
  // finished it.
  ASSERT_TRUE(testcups::PrivateCupsd::WaitForCompletedJob("Plotter", &job)) << server.ErrorLog();
  EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED) << server.ErrorLog();
  EXPECT_EQ(job.title, "Zephrane");
  EXPECT_EQ(job.format, "image/png");
  EXPECT_EQ(JobOption(job.id, "ppi"), "150");

  // The queued document: one PNG picture of 792 x 1024 at 150 dpi whose top
  // row is the red one.
  const std::vector<uint8_t> document = server.Output("Plotter");
  // 33 bytes are the 8-byte PNG signature and the complete 25-byte IHDR chunk, so the reads of
  // width and height below stay inside the document.
  ASSERT_GT(document.size(), 33u);
  const std::string bytes(document.begin(), document.end());
  // The first signature byte is not a letter, so the comparison starts at index 1.
  EXPECT_EQ(bytes.compare(1, 3, "PNG"), 0);
  // The signature takes 8 bytes and the chunk's length and type 4 each, so the width starts at 16
  // and the height at 20.
  const uint8_t* ihdr = document.data() + 16;
  EXPECT_EQ(uint32_t(ihdr[0] << 24 | ihdr[1] << 16 | ihdr[2] << 8 | ihdr[3]), 792u);
  EXPECT_EQ(uint32_t(ihdr[4] << 24 | ihdr[5] << 16 | ihdr[6] << 8 | ihdr[7]), 1024u);
  const size_t phys = bytes.find("pHYs");
  ASSERT_NE(phys, std::string::npos);
  const uint8_t* v = document.data() + phys + 4;
  EXPECT_EQ(uint32_t(v[0] << 24 | v[1] << 16 | v[2] << 8 | v[3]), 5906u);
  EXPECT_EQ(bytes.find("IEND"), bytes.rfind("IEND")) << "one picture, one page";
  platform::TImage decoded;
  std::string decodeError;
  ASSERT_TRUE(platform::DecodeImage(document.data(), document.size(), &decoded, &decodeError)) << decodeError;
  EXPECT_EQ(decoded.width, 792);
  EXPECT_EQ(decoded.height, 1024);
}

TEST_F(PrinterWithServer, APagePrintedBeforeTheListArrivesWaitsAndGoesToTheDefaultPrinter) {
  std::string error;
  ASSERT_TRUE(server.Start({{"Alpha", false}, {"Plotter", true}}, &error)) << error;
  const std::string settings = (scratch.Folder() / "Printer.dat").string();
  TPrinter printer("Zephrane", settings.c_str());
  // The fax box asks for the printers as it opens; YES comes before the
  // answer, with no printer chosen before.
  printer.RefreshPrinters();
  ASSERT_EQ(printer.GetListState(), TPrinter::LIST_ASKING);
  const int32 w = 4, h = 2, stride = 12;
  std::vector<uint8_t> pixels(size_t(stride) * h);
  // The values wrap at 256 but all 24 stay different, so a swapped row, column or colour channel
  // would show in the comparison below.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(17 * i);
  // The expected bytes are kept apart, because the original buffer is zeroed while the page is
  // still waiting.
  const std::vector<uint8_t> sent = pixels;
  EXPECT_TRUE(printer.PrintImage(w, h, pixels.data(), stride));
  EXPECT_EQ(printer.GetWaitingPageCount(), 1);
  // Accepting a waiting page does not choose a printer; that happens once the list is in.
  EXPECT_FALSE(printer.HasChoice());
  // The caller's picture may go at once: the page waits as a copy.
  std::fill(pixels.begin(), pixels.end(), uint8_t(0));

  WaitForList(printer);
  ASSERT_EQ(printer.GetListState(), TPrinter::LIST_READY);
  EXPECT_EQ(printer.GetWaitingPageCount(), 0);
  EXPECT_STREQ(printer.GetChoiceName().CStr(), "Plotter");
  EXPECT_TRUE(fs::exists(settings)) << "the choice is remembered";

  testcups::TFinishedJob job;
  ASSERT_TRUE(testcups::PrivateCupsd::WaitForCompletedJob("Plotter", &job)) << server.ErrorLog();
  EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED) << server.ErrorLog();
  const std::vector<uint8_t> document = server.Output("Plotter");
  platform::TImage page;
  std::string decodeError;
  ASSERT_TRUE(platform::DecodeImage(document.data(), document.size(), &page, &decodeError)) << decodeError;
  ASSERT_EQ(page.width, w);
  ASSERT_EQ(page.height, h);
  ASSERT_EQ(platform::GpuBytesPerPixel(page.format), 4);
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x) {
      // The sent rows start at the bottom and the decoded ones at the top. For y = 0 the source is
      // row 1, at byte 12.
      const uint8_t* p = &sent[size_t((h - 1 - y) * stride + x * 3)];
      // Decoded pixels take 4 bytes and sent ones 3. The first three have the same order in both,
      // and the fourth has no counterpart to compare.
      const uint8_t* q = &page.bytes[size_t(y * w + x) * 4];
      EXPECT_EQ(q[0], p[0]) << x << "," << y;
      EXPECT_EQ(q[1], p[1]) << x << "," << y;
      EXPECT_EQ(q[2], p[2]) << x << "," << y;
    }
  }
  // The page went to the default printer alone.
  EXPECT_TRUE(server.Output("Alpha").empty());
}

TEST_F(PrinterWithServer, SelectPrinterCyclesThroughTheServersPrintersWithoutWaiting) {
  std::string error;
  ASSERT_TRUE(server.Start({{"Alpha", true}, {"Beta", false}, {"Gamma", false}}, &error)) << error;
  const std::string settings = (scratch.Folder() / "Printer.dat").string();
  TPrinter printer("Zephrane", settings.c_str());
  // Before the list is in, the chooser only asks; the answer moves the
  // choice on by itself.
  EXPECT_FALSE(printer.ShowSetupDialog());
  EXPECT_EQ(printer.GetListState(), TPrinter::LIST_ASKING);
  WaitForList(printer);
  EXPECT_STREQ(printer.GetChoiceName().CStr(), "Alpha");
  // The list starts with the default, Alpha, which is already chosen, so three steps visit the
  // others and wrap round to it.
  const char* expected[] = {"Beta", "Gamma", "Alpha"};
  for (const char* name : expected) {
    EXPECT_TRUE(printer.ShowSetupDialog());
    EXPECT_STREQ(printer.GetChoiceName().CStr(), name);
    // A new reader for each step sees only what is on disk, so each choice must have been saved
    // before the next one.
    TPrinter reader("Zephrane", settings.c_str());
    ASSERT_TRUE(reader.LoadSettings());
    EXPECT_STREQ(reader.GetChoiceName().CStr(), name) << "saved at once";
  }
}

TEST_F(PrinterWithServer, WithoutPrintersOrWithoutServerNothingIsPrinted) {
  std::string error;
  // The server runs but has no printers, which must be reported differently from a server that
  // does not answer.
  ASSERT_TRUE(server.Start({}, &error)) << error;
  TPrinter printer("Zephrane", "");
  printer.RefreshPrinters();
  WaitForList(printer);
  EXPECT_EQ(printer.GetListState(), TPrinter::LIST_NO_PRINTER);
  const uint8_t pixel[4] = {255, 255, 255, 0};
  // The list is already known to be empty, so the page is refused at once; while the list was
  // still being asked for it would have been kept waiting.
  EXPECT_FALSE(printer.PrintImage(1, 1, pixel));

  server.Stop();
  // The state still describes the server as it was, so the list has to be asked for again before
  // the lost service shows.
  printer.RefreshPrinters();
  WaitForList(printer);
  EXPECT_EQ(printer.GetListState(), TPrinter::LIST_NO_SERVICE);
  // A remembered printer on a server that is gone: false, not a hang.
  ASSERT_TRUE(printer.StoreChoice("Alpha"));
  EXPECT_FALSE(printer.PrintImage(1, 1, pixel));
}

}  // namespace
