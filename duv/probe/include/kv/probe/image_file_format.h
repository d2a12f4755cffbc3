// The stored form of probe firmware, kernel and boot-region images: a 50-byte
// header, then S-record text scrambled byte by byte. The banner and the
// scrambling are this format's own; the tests' image writer keeps its own
// copy of them, so that a slip on either side shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kv::probe {

// Plain mode: the running de-scrambler alone. Firmware mode: a byte
// substitution before it. Both check the banner.
enum class ImageMode : std::uint8_t { plain = 0, firmware = 1 };

inline constexpr std::size_t kImageHeaderSize = 50;
// 49 characters and the end-of-text byte 0x1A.
inline constexpr std::string_view kImageBanner = "Kelvane Probe Firmware Image. Copyright (c) 2008.\x1A";
static_assert(kImageBanner.size() == kImageHeaderSize);

// Turns the stored bytes after the header back into record text.
class ImageDescrambler {
 public:
  explicit ImageDescrambler(ImageMode mode) : mode_(mode) {}
  std::uint8_t next(std::uint8_t stored);

 private:
  ImageMode mode_;
  std::uint8_t previous_ = 0xA7;
  std::uint8_t addend_ = 0x3B;
};

}  // namespace kv::probe
