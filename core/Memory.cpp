/*
 * Passes allocations to the C heap after a range check of the category, which has no effect on the
 * memory: a bad one sets the check flag and the request still goes through.
 */
#include "core/Memory.h"

#include <cstdlib>

volatile uint8 g_assertFailed = 0;

namespace {

const TMemCategory* Categories() {
  // Built together on the first request for any of them.
  static const TMemCategory categories[MEM_CATEGORY_COUNT] = {
      {MEM_GENERAL, "GENERAL"},
      {MEM_TEMP, "TEMP"},
      {MEM_STRING, "STRING"},
      {MEM_RESOURCE, "RESOURCE"},
  };
  return categories;
}

}  // namespace

const TMemCategory& GetMemCategory(int32 index) {
  if (!Check(index >= 0 && index < MEM_CATEGORY_COUNT)) {
    index = MEM_GENERAL;
  }
  return Categories()[index];
}

void* MemAlloc(TMemCategoryId category, size_t bytes) {
  GetMemCategory(category);
  return std::malloc(bytes);
}

void* MemRealloc(TMemCategoryId category, void* pointer, size_t bytes) {
  GetMemCategory(category);
  // A null pointer makes this a plain allocation. On failure the result is null and the old block
  // still belongs to the caller.
  return std::realloc(pointer, bytes);
}

void MemFree(TMemCategoryId category, void* pointer) {
  GetMemCategory(category);
  std::free(pointer);
}
