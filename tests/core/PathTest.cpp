/*
 * Tests the path helpers in two ways: the string functions run through tables of inputs and
 * expected results, and the functions that touch the disk run against real files in a scratch
 * folder. The data folder is a process-wide setting, so its tests share a fixture that points it
 * into the scratch folder and clears it afterwards; a setting left behind would change what later
 * tests see. Letter case is ignored for paths inside that folder only, which the fixture checks
 * from both sides of the border.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "core/Memory.h"
#include "core/Path.h"

namespace {

using testfiles::ScratchFolder;

struct JoinCase {
  const char* directory;
  const char* name;
  const char* joined;
};

TEST(Path, JoinTable) {
  // Either kind of trailing separator is enough to join on. When there is none a backslash is
  // added, even after a path written with forward slashes, so "/tmp/x" gives "/tmp/x\a.png".
  const JoinCase cases[] = {
      {"", "a.png", "a.png"},
      {"c:\\x\\", "a.png", "c:\\x\\a.png"},
      {"c:\\x/", "a.png", "c:\\x/a.png"},
      {"c:\\x", "a.png", "c:\\x\\a.png"},
      {"/tmp/x", "a.png", "/tmp/x\\a.png"},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(std::string(PathJoin(c.directory, c.name).CStr()), c.joined) << c.directory << " + " << c.name;
  }
}

// Names that earlier shared one file name ("_" for every other character)
// and names that tried to leave their folder.
TEST(Path, SafeFileNamesAreOneToOneAndStayInTheFolder) {
  // Each byte that is not an ASCII letter or digit becomes "%" and two upper-case hex digits.
  // Escaping "%" itself keeps the mapping reversible: "Task 1" gives "Task%201", so a literal
  // "Task%201" has to give "Task%25201". The rule works on bytes, not characters, so one accented
  // letter is two escapes in UTF-8 and one in Latin-1.
  const struct {
    const char* name;
    const char* safe;
  } cases[] = {
      {"Task1", "Task1"},
      {"Task 1", "Task%201"},
      {"Task_1", "Task%5F1"},
      {"Task%201", "Task%25201"},
      {"Fairy Guard", "Fairy%20Guard"},
      {"Caf\xc3\xa9", "Caf%C3%A9"},  // UTF-8 e acute
      {"Caf\xc3\xa8", "Caf%C3%A8"},  // UTF-8 e grave
      {"Caf\xe9", "Caf%E9"},          // Latin-1 e acute
      {"../x", "%2E%2E%2Fx"},
      {"..\\x", "%2E%2E%5Cx"},
      {"a/b", "a%2Fb"},
      {"a:b", "a%3Ab"},
      {"x-2", "x%2D2"},
      {"", ""},
  };
  std::vector<std::string> seen;
  for (const auto& c : cases) {
    const std::string safe = SafeFileName(c.name).CStr();
    EXPECT_EQ(safe, c.safe) << c.name;
    // With only letters, digits and "%" left, no separator, dot or colon can survive to point out
    // of the folder.
    EXPECT_EQ(safe.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%"),
              std::string::npos)
        << c.name;
    // Counted before the name is stored, so each result is compared with all earlier ones and the
    // table as a whole proves to be free of collisions.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), safe), 0) << c.name << " shares " << safe;
    seen.push_back(safe);
  }
}

struct SplitCase {
  const char* path;
  const char* directory;
  const char* fileName;
};

TEST(Path, SplitTable) {
  // The cut comes after the last separator of either kind, and the directory part keeps that
  // separator. The two parts put together therefore give back the path unchanged.
  const SplitCase cases[] = {
      {"c:\\game\\Data/a.sce", "c:\\game\\Data/", "a.sce"},
      {"a.sce", "", "a.sce"},
      {"c:\\game\\", "c:\\game\\", ""},
      {"/usr/bin/zephrane", "/usr/bin/", "zephrane"},
      {"Textures\\sub/b.dds", "Textures\\sub/", "b.dds"},
      {"", "", ""},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(std::string(GetDirectoryPart(c.path).CStr()), c.directory) << c.path;
    EXPECT_EQ(std::string(GetFileNamePart(c.path).CStr()), c.fileName) << c.path;
  }
}

TEST(Path, ExeDirectoryIsTheFolderOfThisProgram) {
  const std::string directory = GetExeDirectory().CStr();
  // This has to stop the test, because back() on an empty string is undefined.
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.back(), '/');
  // Ties the test to the executable's name: the program must be called core_tests for this to
  // hold.
  EXPECT_TRUE(FileExists((directory + "core_tests").c_str()));
}

TEST(Path, NativePathTurnsBackslashes) {
  EXPECT_EQ(std::string(NativePath("a\\b/c\\d.png").CStr()), "a/b/c/d.png");
}

TEST(Path, CreateDirectoriesMakesEveryLevel) {
  ScratchFolder scratch;
  // Mixed separators, with and without a trailing one.
  CreateDirectories((scratch.Path() + "a\\b/c\\").c_str());
  EXPECT_TRUE(std::filesystem::is_directory(scratch.Path("a/b/c")));
  CreateDirectories((scratch.Path() + "x/y").c_str());
  EXPECT_TRUE(std::filesystem::is_directory(scratch.Path("x/y")));
  // Existing levels are no obstacle, and a level that cannot be made (a file
  // is in the way) does not stop the attempt at the ones after it.
  scratch.Write("blocked", "file");
  CreateDirectories((scratch.Path() + "a/b/d/e").c_str());
  EXPECT_TRUE(std::filesystem::is_directory(scratch.Path("a/b/d/e")));
  CreateDirectories((scratch.Path() + "blocked/inner").c_str());
  EXPECT_FALSE(std::filesystem::exists(scratch.Path("blocked/inner")));
  CreateDirectories("");
}

TEST(Path, DeleteFileForceRemovesReadOnlyFiles) {
  ScratchFolder scratch;
  scratch.Write("locked.png", "data");
  // Asserted, since with the mode unchanged the delete below would prove nothing about read-only
  // files.
  ASSERT_EQ(::chmod(scratch.Path("locked.png").c_str(), 0444), 0);
  EXPECT_TRUE(DeleteFileForce(scratch.Path("locked.png").c_str()));
  EXPECT_FALSE(FileExists(scratch.Path("locked.png").c_str()));
  // A second delete finds no file and reports false, so true means that something was removed.
  EXPECT_FALSE(DeleteFileForce(scratch.Path("locked.png").c_str()));
  CreateDirectories(scratch.Path("folder").c_str());
  // Folders are refused and left in place. The check after it also shows that FileExists answers
  // true for a folder.
  EXPECT_FALSE(DeleteFileForce(scratch.Path("folder").c_str()));
  EXPECT_TRUE(FileExists(scratch.Path("folder").c_str()));
}

// Steps a finder to its end and returns the full paths it gave.
std::vector<std::string> FindAll(const std::string& pattern, std::vector<std::string>* names = nullptr) {
  TFileFinder finder(pattern.c_str());
  std::vector<std::string> paths;
  while (finder.Next()) {
    paths.push_back(finder.GetPath().CStr());
    if (names != nullptr) {
      names->push_back(finder.GetEntry().fileName.CStr());
    }
  }
  EXPECT_FALSE(finder.Next()) << "an ended listing stays ended";
  // The order of a directory listing is up to the file system; sorting lets callers compare with a
  // fixed list.
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(Path, FileFinderListsMatchesOnly) {
  ScratchFolder scratch;
  scratch.Write("Schematics/Hero-1.png", "1");
  scratch.Write("Schematics/Hero-2.png", "2");
  scratch.Write("Schematics/Hero-2.txt", "3");
  scratch.Write("Schematics/Star-1.png", "4");
  const std::string folder = scratch.Path() + "Schematics\\";
  // Found paths keep the folder as the pattern spelled it, here with a trailing backslash, and are
  // not turned into native form.
  EXPECT_EQ(FindAll(folder + "Hero-*.png"),
            (std::vector<std::string>{folder + "Hero-1.png", folder + "Hero-2.png"}));
  EXPECT_TRUE(FindAll(folder + "Flower-*.png").empty());
  // A folder that does not exist gives an empty listing, the same as a pattern without matches.
  EXPECT_TRUE(FindAll(scratch.Path() + "Missing\\*.png").empty());
  // A never-stepped finder closes cleanly.
  TFileFinder unused((folder + "*").c_str());
}

TEST(Path, FileFinderReportsFolders) {
  ScratchFolder scratch;
  scratch.Write("a.png", "1");
  CreateDirectories(scratch.Path("sub").c_str());
  TFileFinder finder((scratch.Path() + "*").c_str());
  int files = 0;
  int folders = 0;
  // Entries with other names pass uncounted, so the test only requires that these two turn up once
  // each.
  while (finder.Next()) {
    const std::string name = finder.GetEntry().fileName.CStr();
    if (name == "a.png") {
      EXPECT_FALSE(finder.GetEntry().isDirectory);
      EXPECT_GT(finder.GetEntry().lastWriteTime, 0);
      ++files;
    } else if (name == "sub") {
      EXPECT_TRUE(finder.GetEntry().isDirectory);
      ++folders;
    }
  }
  EXPECT_EQ(files, 1);
  EXPECT_EQ(folders, 1);
}

// Points the data folder at a scratch folder for one test.
class DataFolder : public ::testing::Test {
 protected:
  // The data folder is a subfolder of the scratch folder, which leaves room beside it for files
  // that lie outside. The tests append names directly to GetDataFolder(), so its result must end
  // in a separator.
  void SetUp() override { SetDataFolder(m_scratch.Path("Data/").c_str()); }
  void TearDown() override { SetDataFolder(""); }
  ScratchFolder m_scratch;
};

TEST_F(DataFolder, FilesInsideMatchWithoutLetterCase) {
  m_scratch.Write("Data/Textures/Wall.DDS", "wall");
  const std::string data = GetDataFolder().CStr();
  EXPECT_TRUE(FileExists((data + "textures\\wall.dds").c_str()));
  // NativePath returns the spelling found on disk, for the folder and the file alike, and not the
  // one asked for.
  EXPECT_EQ(std::string(NativePath((data + "TEXTURES/wall.dds").c_str()).CStr()), data + "Textures/Wall.DDS");
  // Missing components stay as written, so new files land where asked.
  EXPECT_EQ(std::string(NativePath((data + "textures/New.png").c_str()).CStr()), data + "Textures/New.png");
  EXPECT_EQ(std::string(NativePath((data + "new/a.png").c_str()).CStr()), data + "new/a.png");
  EXPECT_FALSE(FileExists((data + "textures/wall.png").c_str()));
}

TEST_F(DataFolder, ExactSpellingWins) {
  // Needs a file system that keeps a.xml and A.xml apart. A request for a.XML fits both equally;
  // the expected A.xml is the one that comes first by byte value, 'A' being 65 and 'a' 97.
  m_scratch.Write("Data/a.xml", "lower");
  m_scratch.Write("Data/A.xml", "upper");
  m_scratch.Write("Data/b.XML", "only");
  const std::string data = GetDataFolder().CStr();
  EXPECT_EQ(std::string(NativePath((data + "A.xml").c_str()).CStr()), data + "A.xml");
  EXPECT_EQ(std::string(NativePath((data + "a.xml").c_str()).CStr()), data + "a.xml");
  // With two spellings and neither exact, the choice does not depend on the listing.
  EXPECT_EQ(std::string(NativePath((data + "a.XML").c_str()).CStr()), data + "A.xml");
  EXPECT_EQ(std::string(NativePath((data + "B.xml").c_str()).CStr()), data + "b.XML");
}

TEST_F(DataFolder, OutsideTheDataFolderCaseCounts) {
  // Written beside Data/ and not in it, so the lookup with other letter case must fail.
  m_scratch.Write("other.txt", "x");
  EXPECT_TRUE(FileExists(m_scratch.Path("other.txt").c_str()));
  EXPECT_FALSE(FileExists(m_scratch.Path("OTHER.txt").c_str()));
}

TEST(Path, DataFolderFallsBackToTheCurrentFolder) {
  SetDataFolder("");
  const std::string exeData = std::string(GetExeDirectory().CStr()) + "Data/";
  // The expected value follows the machine: a Data folder next to the executable is preferred, and
  // the current folder serves only when that one is absent.
  const std::string expected = std::filesystem::is_directory(exeData) ? exeData : "./Data/";
  EXPECT_EQ(std::string(GetDataFolder().CStr()), expected);
  SetDataFolder("");
}

}  // namespace
