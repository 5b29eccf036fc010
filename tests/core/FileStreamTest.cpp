/*
 * Runs TFileReader and TFileWriter against real files in a scratch folder that goes with the test.
 * Input is either laid down as raw bytes with scratch.Write or produced by a writer, and results
 * are compared with bytes put together by hand from Bytes and LengthPrefixed. Failures show on two
 * channels: the global flag g_assertFailed and the messages gathered by an ErrorBoxes object. The
 * flag outlives a test, so tests that provoke an assertion or an error box set it back to 0 before
 * they end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "core/FileStream.h"
#include "core/Memory.h"

namespace {

using testfiles::Bytes;
using testfiles::ErrorBoxes;
using testfiles::LengthPrefixed;
using testfiles::ScratchFolder;
namespace fs = std::filesystem;

// One length word and what ReadString must make of it. expectedLength is 0 for a refused length
// because the target string ends up empty instead of keeping its old text.
struct StringCase {
  int32 length;       // the length word in the file
  bool accepted;
  int32 expectedLength;
};

TEST(FileStream, ReadStringLengths) {
  const StringCase cases[] = {
      {0, true, 0},
      {32767, true, 32767},
      {40000, false, 0},
      {-1, false, 0},
  };
  // A new folder, reader and string for every case, so a refused length cannot affect the case
  // after it.
  for (const StringCase& c : cases) {
    ScratchFolder scratch;
    // The length, as many bytes as a valid length asks for, then a marker word.
    const std::string body = c.accepted ? std::string(size_t(c.length), 'q') : std::string();
    // For 32767 the file holds 4 + 32767 + 4 bytes; for a refused length it holds just 8, with the
    // marker right behind the length word.
    scratch.Write("s.bin", Bytes(c.length) + body + Bytes(int32(0x1234)));
    ErrorBoxes boxes;
    TFileReader reader(scratch.Path("s.bin").c_str());
    // Filled beforehand, so that a length of 0 afterwards proves the string was cleared.
    TString text("leftover");
    g_assertFailed = 0;
    EXPECT_EQ(reader.ReadString(text), c.accepted) << c.length;
    EXPECT_EQ(text.Length(), c.expectedLength) << c.length;
    EXPECT_EQ(g_assertFailed, c.accepted ? 0 : 1) << c.length;
    // A rejected length reads nothing more: the next word follows it directly.
    int32 marker = 0;
    // A refused length raises the assertion flag but does not put the reader into its failed
    // state: later reads still work.
    EXPECT_TRUE(reader.ReadValue(marker));
    EXPECT_EQ(marker, 0x1234) << c.length;
    EXPECT_TRUE(boxes.Messages().empty());
    g_assertFailed = 0;
  }
}

TEST(FileStream, WrittenValuesReadBack) {
  ScratchFolder scratch;
  const std::string path = scratch.Path("values.bin");
  {
    // There is no Close call: the writer's destructor at the end of the block puts the file in
    // place, and the comparison below depends on that. The four values take 4 + (4 + 9) + 4 + 4 =
    // 25 bytes.
    TFileWriter writer(path.c_str());
    ASSERT_TRUE(writer.IsOpen());
    EXPECT_TRUE(writer.WriteValue(int32(-7)));
    EXPECT_TRUE(writer.WriteString("BipedRoot"));
    EXPECT_TRUE(writer.WriteString(""));
    EXPECT_TRUE(writer.WriteValue(2.5f));
  }
  // The layout is the documented one: int32 length, bytes, no terminator.
  EXPECT_EQ(scratch.Read("values.bin"),
            Bytes(int32(-7)) + LengthPrefixed("BipedRoot") + LengthPrefixed("") + Bytes(2.5f));
  TFileReader reader(path.c_str());
  int32 number = 0;
  TString name;
  // Not empty at first, so reading a zero length has to clear it.
  TString empty("x");
  float value = 0.0f;
  EXPECT_TRUE(reader.ReadValue(number));
  EXPECT_TRUE(reader.ReadString(name));
  EXPECT_TRUE(reader.ReadString(empty));
  EXPECT_TRUE(reader.ReadValue(value));
  EXPECT_EQ(number, -7);
  EXPECT_EQ(name, "BipedRoot");
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(value, 2.5f);
  EXPECT_FALSE(reader.HasFailed());
  EXPECT_EQ(reader.GetFileName(), path.c_str());
}

// The file is 6 bytes long: the first read takes 4, and the second finds 2 where it needs 4. From
// then on the reader stays failed, and every later read fills its target with zeros or empties it.
TEST(FileStream, TruncatedFileReportsOnceAndReadsZeros) {
  ScratchFolder scratch;
  // One whole word, then half of the next one.
  scratch.Write("short.sce", Bytes(int32(5)) + std::string("\x11\x22", 2));
  const std::string path = scratch.Path("short.sce");
  ErrorBoxes boxes;
  TFileReader reader(path.c_str());
  int32 count = -1;
  EXPECT_TRUE(reader.ReadValue(count));
  EXPECT_EQ(count, 5);

  int32 halfRead = -1;
  EXPECT_FALSE(reader.ReadValue(halfRead));
  EXPECT_EQ(halfRead, 0) << "no bytes of a failed read are kept";
  // The nines show that a failed read overwrites the whole target, from the first element to the
  // last, so callers never see stale data.
  float more[3] = {9.0f, 9.0f, 9.0f};
  EXPECT_FALSE(reader.Read(more, sizeof(more)));
  EXPECT_EQ(more[0], 0.0f);
  EXPECT_EQ(more[2], 0.0f);
  TString name("left");
  EXPECT_FALSE(reader.ReadString(name));
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_TRUE(reader.HasFailed());

  // Three reads failed, yet there is one box: a long loader running over a short file must not
  // show a box for every value.
  ASSERT_EQ(boxes.Messages().size(), 1u);
  EXPECT_EQ(boxes.Messages()[0], "Error while reading file.\n  \"" + path + "\"\n\nEnd of file");
  g_assertFailed = 0;
}

TEST(FileStream, ReaderOfMissingFileActsAsEmpty) {
  ScratchFolder scratch;
  ErrorBoxes boxes;
  TFileReader reader(scratch.Path("missing.bin").c_str());
  EXPECT_FALSE(reader.IsOpen());
  int32 value = 3;
  // Two failed reads, again with one message between them. The value is zeroed just as for a
  // truncated file.
  EXPECT_FALSE(reader.ReadValue(value));
  EXPECT_FALSE(reader.ReadValue(value));
  EXPECT_EQ(value, 0);
  EXPECT_EQ(boxes.Messages().size(), 1u);
  g_assertFailed = 0;
}

TEST(FileStream, OnlyRegularFilesOpen) {
  // A folder, a device and a pipe without a writer: each is like a missing
  // file, at once and without a read that blocks or a length to trust.
  ScratchFolder scratch;
  // Writing this file also creates the folder that the loop below tries to open as if it were a
  // file.
  scratch.Write("folder/file.bin", "x");
  const std::string fifo = scratch.Path("pipe");
  // Opening a pipe for reading normally blocks until a writer appears, so a reader that opened it
  // the plain way would hang this test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {scratch.Path("folder"), scratch.Path("folder/"), std::string("/dev/zero"), fifo}) {
    ErrorBoxes boxes;
    TFileReader reader(path.c_str());
    EXPECT_FALSE(reader.IsOpen()) << path;
    EXPECT_EQ(reader.GetRemaining(), 0) << path;
    TArray<uint8> bytes;
    // Reading the remainder of nothing succeeds with an empty array, whereas ReadValue on a
    // missing file fails.
    EXPECT_TRUE(reader.ReadRemaining(bytes)) << path;
    EXPECT_EQ(bytes.Count(), 0) << path;
  }
  // The counterpart: a regular file inside that same folder does open, so the refusals above come
  // from the kind of file.
  EXPECT_TRUE(TFileReader(scratch.Path("folder/file.bin").c_str()).IsOpen());
  g_assertFailed = 0;
}

TEST(FileStream, ZeroLengthReadIsRefused) {
  ScratchFolder scratch;
  scratch.Write("a.bin", Bytes(int32(1)));
  TFileReader reader(scratch.Path("a.bin").c_str());
  int32 value = 0;
  g_assertFailed = 0;
  // Refusing a zero size raises the assertion flag but neither moves the read position nor fails
  // the reader, as the next ReadValue still gets the 1.
  EXPECT_FALSE(reader.Read(&value, 0));
  EXPECT_EQ(g_assertFailed, 1);
  g_assertFailed = 0;
  EXPECT_TRUE(reader.ReadValue(value));
  EXPECT_EQ(value, 1);
}

TEST(FileStream, WriterReplacesTheFileOnlyWhenClosed) {
  ScratchFolder scratch;
  scratch.Write("Printer.dat", "old printer");
  const std::string path = scratch.Path("Printer.dat");
  TFileWriter writer(path.c_str());
  ASSERT_TRUE(writer.IsOpen());
  EXPECT_TRUE(writer.WriteString("new printer"));
  // Half-written: the old file is untouched.
  EXPECT_EQ(scratch.Read("Printer.dat"), "old printer");
  // Close is the moment of replacement, and its result tells whether that worked.
  EXPECT_TRUE(writer.Close());
  EXPECT_EQ(scratch.Read("Printer.dat"), LengthPrefixed("new printer"));
  // No temporary file is left beside it.
  EXPECT_EQ(scratch.List(), std::vector<std::string>{"Printer.dat"});
  // After the first Close the writer is finished: closing again and writing both return false.
  EXPECT_FALSE(writer.Close());
  EXPECT_FALSE(writer.WriteValue(int32(1)));
}

// A save killed midway leaves its temporary file; the next write of the same
// file removes it, but never a temporary file a live writer still holds,
// another file's, a link or what the link points to.
TEST(FileStream, WriterRemovesTheLeftoversOfInterruptedWritesOfItsFile) {
  ScratchFolder scratch;
  ScratchFolder outside;
  // The first two names have the form a writer gives its temporary file: the target's name,
  // ".tmp-" and six letters or digits. The next two differ in the target's name or lack the six
  // characters, so they must stay.
  scratch.Write("Printer.dat.tmp-Ab12Cd", std::string(4096, 'x'));
  scratch.Write("Printer.dat.tmp-zz99ZZ", "killed too");
  scratch.Write("Other.dat.tmp-Ab12Cd", "another file's");
  scratch.Write("Printer.dat.tmp", "not a writer's name");
  outside.Write("precious", "keep");
  fs::create_symlink(outside.Path("precious"), scratch.Path("Printer.dat.tmp-Link00"));
  {
    TFileWriter live(scratch.Path("Printer.dat").c_str());
    ASSERT_TRUE(live.IsOpen());
    ASSERT_TRUE(live.WriteString("first"));
    // A second writer of the same file meanwhile leaves the live one alone.
    TFileWriter second(scratch.Path("Printer.dat").c_str());
    ASSERT_TRUE(second.IsOpen());
    EXPECT_TRUE(second.WriteString("second"));
    EXPECT_TRUE(second.Close());
    EXPECT_TRUE(live.Close());
  }
  // Both writers finish, and the one that closes last wins: "second" was in place until
  // live.Close() replaced it with "first".
  EXPECT_EQ(scratch.Read("Printer.dat"), LengthPrefixed("first"));
  EXPECT_EQ(scratch.List(), (std::vector<std::string>{"Other.dat.tmp-Ab12Cd", "Printer.dat", "Printer.dat.tmp",
                                                      "Printer.dat.tmp-Link00"}));
  EXPECT_EQ(outside.Read("precious"), "keep");
}

TEST(FileStream, StaleTemporaryFilesOfAFolderGoByPattern) {
  ScratchFolder scratch;
  scratch.Write("Body-Tree.msh.tmp-Ab12Cd", "x");
  scratch.Write("Body-Tree.png.new", "x");
  scratch.Write("Body-Tree.png.new.tmp-Qq11Ww", "x");
  scratch.Write("Body-Tree.msh", "the body");
  scratch.Write("character-tree.sce.tmp-Ab12Cd", "not a body's");
  // The pattern made from "Body-*" takes the two names ending in ".tmp-" and six characters.
  // "Body-Tree.png.new" is not among them, so it takes the plain pattern on the next line to
  // remove it.
  EXPECT_EQ(RemoveStaleTemporaryFiles(scratch.Path().c_str(), TemporaryFilePattern("Body-*")), 2);
  EXPECT_EQ(RemoveStaleTemporaryFiles(scratch.Path().c_str(), "Body-*.png.new"), 1);
  EXPECT_EQ(scratch.List(), (std::vector<std::string>{"Body-Tree.msh", "character-tree.sce.tmp-Ab12Cd"}));
  // A folder that does not exist counts as one with nothing to remove.
  EXPECT_EQ(RemoveStaleTemporaryFiles(scratch.Path("missing/").c_str(), "*"), 0);
}

TEST(FileStream, WriterIntoMissingFolderDoesNotOpen) {
  ScratchFolder scratch;
  TFileWriter writer(scratch.Path("Missing/Body.msh").c_str());
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(writer.WriteValue(int32(1)));
  EXPECT_FALSE(writer.Close());
  // The missing folder is not created on the writer's behalf.
  EXPECT_TRUE(scratch.List().empty());
}

TEST(FileStream, OverlongStringIsNotWritten) {
  ScratchFolder scratch;
  {
    TFileWriter writer(scratch.Path("long.bin").c_str());
    g_assertFailed = 0;
    // 40000 is a length ReadString refuses, so the writer must refuse it too. It does so before
    // the length word goes out, which leaves the file empty instead of ending in a length without
    // its text.
    EXPECT_FALSE(writer.WriteString(TString(std::string(40000, 'x').c_str())));
    EXPECT_EQ(g_assertFailed, 1);
    g_assertFailed = 0;
  }
  EXPECT_EQ(scratch.Read("long.bin"), "");
}

}  // namespace
