// The record lists of the emulator's models (transfers, requests, packets)
// let a test look back at what the host did. In a long run they must not
// grow without end: with a limit set, a list that holds twice the limit
// drops its oldest entries down to the limit. Without one (0, the default)
// every entry stays, as short tests read them.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace kvemu {

template <typename T>
void append_record(std::vector<T>& list, T entry, std::size_t limit) {
  if (limit != 0 && list.size() >= 2 * limit)
    list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(limit));
  list.push_back(std::move(entry));
}

}  // namespace kvemu
