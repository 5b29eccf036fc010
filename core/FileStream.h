#pragma once
// Binary file streams: raw little-endian data as it lies in memory, and
// strings stored as an int32 length (0..32767) followed by the bytes without
// terminator. Resource files, body files and the printer choice are read and
// written through these. Used on the game thread.
#include <cstdio>
#include <type_traits>

#include "core/Array.h"
#include "core/String.h"
#include "core/Types.h"

// Reads a file from the start to the end. A reader whose file did not open
// behaves like an empty file, so callers may read without testing first.
// Only regular files open: a folder, device or pipe is like a missing file.
//
// A read that cannot be completed (end of file, stream error, file not open)
// fills its destination with zeros and returns false. The first such read of a
// reader shows the error box "Error while reading file." naming the file; every
// later read of that reader fails quietly with zeros, so a damaged file gives
// one report however many values its loader still asks for.
class TFileReader {
 public:
  // Keeps the path (as given) and opens the file for reading.
  explicit TFileReader(const TString& path);
  ~TFileReader();
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  bool IsOpen() const { return m_file != nullptr; }
  // The path the reader was made with; loaders that read the file by other
  // means take it from here.
  const TString& GetFileName() const { return m_fileName; }
  // True once a read has failed; all further reads fail too.
  bool HasFailed() const { return m_failed; }

  // Bytes between the read position and the end of the file; 0 when the file
  // is not open or a read has failed. Loaders of outside bytes read the rest
  // of a file in one go with it and check their counts against what is there.
  int32 GetRemaining() const;
  // Reads everything from here to the end into bytes (empty for an empty
  // rest); false, with bytes empty, when that read fails.
  bool ReadRemaining(TArray<uint8>& bytes);

  // Reads n raw bytes (n > 0; n <= 0 sets the check flag and reads nothing).
  bool Read(void* destination, int32 n);

  // Reads one plain value (int32, float, a packed struct of them...).
  template <typename T>
  bool ReadValue(T& value) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain values are read raw");
    return Read(&value, int32(sizeof(T)));
  }

  // Reads an int32 length L and then L bytes. A length above 32767 or below 0
  // sets the check flag, leaves the string empty and returns false, reading
  // nothing more. The text ends at its first NUL byte, if it holds one.
  bool ReadString(TString& string);

  static constexpr int32 kMaxStringLength = 0x7fff;

 private:
  void Fail();

  TString m_fileName;
  FILE* m_file = nullptr;
  bool m_failed = false;
};

// Writes a file whole or not at all: the bytes go to a temporary file beside
// the target, and Close (or the destructor) renames it over the target only
// when every write succeeded. Until then the old file, if any, stays as it
// was; after a failed write it still does, and the temporary file is removed.
//
// The temporary file is "<target>.tmp-XXXXXX", created exclusively (never
// through a link someone left there) and locked while it is written. A program
// killed mid-write leaves it behind; the next writer of the same target
// removes such leftovers first (see RemoveStaleTemporaryFiles).
class TFileWriter {
 public:
  // Opens a temporary file in the target's folder. IsOpen is false when that
  // fails (a missing folder, no permission); callers then give up.
  explicit TFileWriter(const TString& path);
  ~TFileWriter();
  TFileWriter(const TFileWriter&) = delete;
  TFileWriter& operator=(const TFileWriter&) = delete;

  bool IsOpen() const { return m_file != nullptr; }
  const TString& GetFileName() const { return m_fileName; }

  // Writes n raw bytes; false when the writer is not open or the write failed.
  bool Write(const void* bytes, int32 n);

  template <typename T>
  bool WriteValue(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain values are written raw");
    return Write(&value, int32(sizeof(T)));
  }

  // Writes the int32 length and the bytes, the form ReadString reads. A text
  // longer than 32767 bytes sets the check flag and writes nothing.
  bool WriteString(const TString& string);

  // Puts the file in place; true when it landed whole. Later calls and writes
  // do nothing and return false.
  bool Close();

 private:
  FILE* m_file = nullptr;
  TString m_fileName;
  TString m_tempName;  // native path of the temporary file
  bool m_writeFailed = false;
};

// The name pattern of TFileWriter's temporary files for the files a wildcard
// pattern names: "Body-*" gives "Body-*.tmp-??????".
TString TemporaryFilePattern(const TString& filePattern);

// Removes the files of a folder that saves cut short left behind: the entries
// whose names match the wildcard pattern (as TFileFinder knows them) and that
// are regular files of this user which no live TFileWriter holds locked.
// Links and other users' files are left alone. Callers name only the
// program's own temporary files. Returns the number removed.
int32 RemoveStaleTemporaryFiles(const TString& folder, const TString& pattern);
