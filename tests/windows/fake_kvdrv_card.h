// A port card behind the kernel driver, answering the driver's four
// requests from its table: four register regions of one page each (the
// first word of region n reads 0xC0DE000n) and mapped low memory whose BIOS
// data area lists LPT1 0x378, LPT2 0x278 and LPT3 0x3BC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvtest/fake_windows_api.h"

namespace kvtest {

inline constexpr std::uint32_t kSelectLpt = 0x222044;
inline constexpr std::uint32_t kMapRegions = 0x222090;
inline constexpr std::uint32_t kReadLowMemory = 0x22209C;
inline constexpr std::uint32_t kControl = 0x2220A0;

struct FakeKvdrvCard {
  FakeKvdrvCard();

  // Installs the card as this device path of the fake.
  void plug(FakeWindowsApi& api, const std::string& path);
  FakeWindowsApi::Reply answer(std::uint32_t code);

  std::uint32_t region(int n) const { return registers.address(static_cast<std::size_t>(n - 1) * 4096); }

  LowPages registers{4};
  LowPages low_memory{1};
  bool map_ok = true;
  std::size_t map_reply_size = 48;
  bool low_memory_ok = true;
  bool low_memory_readable = true;
  bool control_ok = true;
};

// The words of a request's input, little-endian.
std::vector<std::uint32_t> input_words(const FakeWindowsApi::Request& request);

}  // namespace kvtest
