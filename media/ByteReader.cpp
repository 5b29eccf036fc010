/*
 * Reads length-prefixed texts and record counts, refusing bad numbers before storage is sized from
 * them.
 */
#include "media/ByteReader.h"


bool TByteReader::ReadString(TString& string, const char* what) {
  string.Clear();
  int32 length = 0;
  if (!ReadValue(length, what)) {
    return false;
  }
  if (length < 0 || length > kMaxStringLength) {
    return Fail(TString::Formatted("bad text length %i in %s", length, what));
  }
  if (length > Remaining()) {
    return Fail(TString::Formatted("file ends inside %s", what));
  }
  TArray<char> text;
  text.SetCount(length + 1);
  Read(text.Data(), length, what);
  text[length] = 0;
  string = text.Data();
  return true;
}

bool TByteReader::ReadCount(int32& count, int32 minRecordBytes, const char* what) {
  count = 0;
  int32 value = 0;
  if (!ReadValue(value, what)) {
    return false;
  }
  // Dividing avoids the overflow a product could have: with 100 bytes left and 12-byte records, 8
  // passes and 9 is refused. A minRecordBytes of 0 leaves only the negative check.
  if (value < 0 || (minRecordBytes > 0 && value > Remaining() / minRecordBytes)) {
    return Fail(TString::Formatted("bad %s %i", what, value));
  }
  count = value;
  return true;
}
