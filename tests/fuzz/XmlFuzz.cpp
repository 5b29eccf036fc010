// libFuzzer target: the bytes of an XML file, loaded the way the game loads
// "Settings.cfg", "sounds.xml" and the other descriptions (TResXml from a file
// path), and then read through every handle the way their readers read them:
// each child by index and by name, every key as text, bool, number and vector.
// The text the parser is given is also placed right before a page that cannot
// be read, so a read past it stops the run even where it would land in
// memory the heap owns.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Log.h"
#include "core/Memory.h"
#include "core/Xml.h"
#include "FuzzInput.h"

namespace {


// Room for the largest input with its padding, then an unreadable page.
char* g_guarded = nullptr;
size_t g_guardedRoom = 0;

void MapGuardedRoom() {
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  const size_t room = ((size_t(1) << 20) + size_t(kXmlTextPadding) + page - 1) / page * page;
  void* region = ::mmap(nullptr, room + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED || ::mprotect(static_cast<char*>(region) + room, page, PROT_NONE) != 0) {
    std::abort();
  }
  g_guarded = static_cast<char*>(region);
  g_guardedRoom = room;
}

// The prepared text, its last byte the last readable one.
const char* PlaceGuarded(const std::string& text) {
  char* start = g_guarded + g_guardedRoom - text.size();
  std::memcpy(start, text.data(), text.size());
  return start;
}

// The readers of the game never go deeper than a few levels; the cap only
// keeps this walk's own recursion bounded whatever the document holds.
constexpr int32 kMaxDepth = 64;

float Use(const char* text) { return text != nullptr ? float(text[0]) : 0.0f; }

float ReadEveryKey(const TXmlNode& node, const char* key) {
  static const float kDefault[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float vector[4];
  node.GetVector4(key, kDefault, vector);
  float floats[4];
  const char* text = node.GetString(key, "default");
  const bool parsed = text != nullptr && ParseFloats(floats, 2, text);
  return Use(text) + (node.GetBool(key, false) ? 1.0f : 0.0f) + float(node.GetInt(key, 0)) + node.GetFloat(key, 0.0f) +
         vector[0] + vector[3] + (parsed ? floats[1] : 0.0f);
}

float Walk(const TXmlNode& node, int32 depth) {
  float sink = Use(node.GetName()) + ReadEveryKey(node, "width") + ReadEveryKey(node, "");
  if (depth >= kMaxDepth) {
    return sink;
  }
  const int32 count = node.GetChildCount();
  for (int32 i = 0; i < count; ++i) {
    const TXmlNode child = node.GetChild(i);
    const char* name = child.GetName();
    sink += ReadEveryKey(node, name);
    sink += Use(node.FindChild(name).GetName());
    sink += child.IsAttribute() ? Use(child.GetString(name, "attribute")) : Walk(child, depth + 1);
  }
  // Past the last child and an unknown name: both give the empty handle.
  sink += float(node.GetChild(count).GetChildCount());
  sink += float(node.FindChild("\x01missing").GetChildCount());
  return sink;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CloseLogFile();  // no Log.txt growing with every refused input
  UseFuzzInputFile("xml_fuzz_input", ".xml");
  MapGuardedRoom();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteFuzzInput(data, size)) {
    return 0;
  }
  TRefPtr<TResXml> xml = LoadXmlFile(FuzzInputPath().c_str());
  float sink = Walk(xml->GetRoot(), 0);
  // A reload replaces the document: handles taken before it are not used after.
  xml->LoadFile(FuzzInputPath().c_str());
  sink += float(xml->GetRoot().GetChildCount());
  const std::string text = PrepareXmlText(data, int32(size));
  xml->ParsePrepared(PlaceGuarded(text), "guarded.xml");
  sink += Walk(xml->GetRoot(), 0);
  volatile float keep = sink;
  (void)keep;
  g_assertFailed = 0;
  return 0;
}
