#pragma once
// Memory categories and the global check flag.
//
// Every container, string and resource allocation names a category. The
// categories keep no statistics: they document where memory goes, nothing
// observable depends on them.
#include "core/Types.h"

enum TMemCategoryId : int32 {
  MEM_GENERAL = 0,   // storage of containers
  MEM_TEMP = 1,      // unused, kept for completeness
  MEM_STRING = 2,    // string representations and their buffers
  MEM_RESOURCE = 3,  // resources, creators, the resource list, collision arrays
  MEM_CATEGORY_COUNT = 4
};

struct TMemCategory {
  int32 id;
  char name[10];
};

// The category record of index 0..3; any other index sets the check flag and
// gives the "GENERAL" record.
const TMemCategory& GetMemCategory(int32 index);

void* MemAlloc(TMemCategoryId category, size_t bytes);
void* MemRealloc(TMemCategoryId category, void* pointer, size_t bytes);
void MemFree(TMemCategoryId category, void* pointer);

// Set to 1 by every failed internal check. Nothing reads it; a failed check
// never stops the program.
extern volatile uint8 g_assertFailed;

// Records a failed check and hands the condition back, so callers can write
// `if (!Check(index < count)) return;`.
inline bool Check(bool condition) {
  if (!condition) {
    g_assertFailed = 1;
  }
  return condition;
}

// Capacity rule shared by arrays and strings: n rounded up to a multiple of 16.
constexpr int32 RoundUp16(int32 n) { return ((n + 15) / 16) * 16; }
