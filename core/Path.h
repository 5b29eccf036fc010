#pragma once
// Paths, folders and the data folder.
//
// The game builds its paths the Windows way: "\\" and "/" both count as
// separators, PathJoin puts "\\" between a folder and a name, and the data
// folder's own name ends in "/". Those strings reach the operating system only
// through NativePath, the one place that turns "\\" into "/" and that finds a
// file inside the data folder whatever the letter case of its name (resource
// names compare without case; Linux file names do not).
//
// Everything here is used on the game thread.
#include "core/String.h"
#include "core/Types.h"

// directory + name; an empty directory gives the name alone, a directory that
// already ends in "\\" or "/" is followed directly by the name, any other gets
// "\\" in between.
TString PathJoin(const TString& directory, const TString& name);

// The path up to and including its last "\\" or "/"; empty when it has none.
TString GetDirectoryPart(const TString& path);

// The path after its last "\\" or "/"; the whole path when it has none.
TString GetFileNamePart(const TString& path);

// A name made into a file name, one to one: letters A-Z and a-z and digits
// stay, every other byte (a separator, a dot, a blank, each byte of an
// accented letter, "%" itself) becomes "%" and its two upper-case hex digits.
// Two different names never share a file, and no name leaves its folder.
//   "Task 1" -> "Task%201", "Task_1" -> "Task%5F1", "../x" -> "%2E%2E%2Fx"
TString SafeFileName(const TString& name);

// The folder of the running program with its trailing separator (from
// /proc/self/exe); empty when the link cannot be read.
TString GetExeDirectory();

// The path as the operating system wants it: every "\\" becomes "/". When the
// path lies inside the data folder and does not exist as spelt, each of its
// components after the data folder is matched without regard to letter case
// (A-Z against a-z); the exact spelling always wins when it exists. Components
// that match nothing are kept as written, so the result also serves to create
// new files. Every open, test or listing of a file goes through here.
TString NativePath(const char* path);
inline TString NativePath(const TString& path) { return NativePath(path.CStr()); }

// True when the path names an existing file or folder.
bool FileExists(const char* path);
inline bool FileExists(const TString& path) { return FileExists(path.CStr()); }

// Deletes a file, making it writable first when it is read-only (the other
// permission bits stay). True when the file was deleted. Folders are not
// deleted.
bool DeleteFileForce(const char* path);
inline bool DeleteFileForce(const TString& path) { return DeleteFileForce(path.CStr()); }

// Creates every missing folder along the path: each prefix ending before a
// separator, and the whole path when it does not end in one. A folder that
// cannot be created is skipped and the next prefix is tried.
void CreateDirectories(const char* path);
inline void CreateDirectories(const TString& path) { CreateDirectories(path.CStr()); }

// The folder resources are loaded from, decided on the first call and kept for
// the rest of the run: the program's folder + "Data/", or "./Data/" (relative
// to the current folder) when that folder does not exist.
const TString& GetDataFolder();

// Points the data folder somewhere else from now on (tests, tools). The
// folder should end in a separator, since resource paths are folder + name.
// An empty folder makes the next GetDataFolder decide again.
void SetDataFolder(const TString& folder);

// One entry of a folder listing.
struct TFindData {
  TString fileName;          // name inside the folder
  bool isDirectory = false;
  int64 lastWriteTime = 0;   // seconds since 1970
};

// Lists the entries of one folder whose names match a wildcard pattern such as
// "Schematics\\Sketch-*.png" ("*", "?" and "[...]" as the shell knows them).
// Entries come in the order the file system lists them; "." and ".." are
// delivered like any other entry when the pattern matches them.
//
//   TFileFinder finder(pattern);
//   while (finder.Next()) { use(finder.GetPath()); }
class TFileFinder {
 public:
  explicit TFileFinder(const TString& pattern);
  ~TFileFinder();
  TFileFinder(const TFileFinder&) = delete;
  TFileFinder& operator=(const TFileFinder&) = delete;

  // Steps to the next matching entry; false when there is none (the first call
  // opens the listing, and a folder that cannot be listed has no entries).
  bool Next();

  // The folder part of the pattern + the current entry's name.
  TString GetPath() const;
  // The current entry; meaningful only after Next returned true.
  const TFindData& GetEntry() const { return m_entry; }
  const TString& GetPattern() const { return m_pattern; }
  const TString& GetDirectory() const { return m_directory; }

 private:
  struct TSearch;

  TString m_pattern;
  TString m_directory;  // with its trailing separator, or empty
  TSearch* m_search = nullptr;  // null before the first step
  bool m_finished = false;
  TFindData m_entry;
};
