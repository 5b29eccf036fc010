#pragma once
// Inside the platform layer only: how the device backends hand out handles.
// A handle is a slot number + 1; a slot whose item is not `live` is free and
// is reused by the next creation.
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/Gpu.h"

namespace platform {

template <typename T>
TGpuHandle AddSlot(std::vector<T>& slots, T item) {
  item.live = true;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i].live) {
      slots[i] = std::move(item);
      return static_cast<TGpuHandle>(i + 1);
    }
  }
  slots.push_back(std::move(item));
  return static_cast<TGpuHandle>(slots.size());
}

// The live item of a handle, null for 0, a freed slot or a handle never made.
template <typename Slots>
auto* FindSlot(Slots& slots, TGpuHandle handle) {
  return handle == 0 || handle > slots.size() || !slots[handle - 1].live ? nullptr : &slots[handle - 1];
}

}  // namespace platform
