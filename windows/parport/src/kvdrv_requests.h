// The kernel driver's four requests: their control codes and buffers. The
// buffers go to the driver as they lie in memory (x86, little-endian).
#pragma once

#include <cstdint>

#include "kv/packed.h"

namespace kv::parport {

// Device type 0x22, any access, buffered.
constexpr std::uint32_t kvdrv_ioctl_code(std::uint32_t function) {
  return (0x22u << 16) | (0u << 14) | (function << 2) | 0u;
}

inline constexpr std::uint32_t kSelectLptRequest = kvdrv_ioctl_code(0x811);  // Windows 95/98 only
inline constexpr std::uint32_t kMapRegionsRequest = kvdrv_ioctl_code(0x824);
inline constexpr std::uint32_t kReadLowMemoryRequest = kvdrv_ioctl_code(0x827);
inline constexpr std::uint32_t kControlRequest = kvdrv_ioctl_code(0x828);
static_assert(kSelectLptRequest == 0x222044 && kMapRegionsRequest == 0x222090 &&
              kReadLowMemoryRequest == 0x22209C && kControlRequest == 0x2220A0);

struct KV_PACKED SelectLptInput {
  std::uint32_t lpt_index;  // LPT number - 1
};
KV_CHECK_RECORD(SelectLptInput, 4);
inline constexpr std::size_t kSelectLptReplySize = 64;

struct KV_PACKED MapRegionsReply {
  std::uint32_t first_word;
  std::uint32_t regions[4];
  std::uint8_t rest[28];
};
KV_CHECK_RECORD(MapRegionsReply, 48);
KV_CHECK_OFFSET(MapRegionsReply, regions, 4);
inline constexpr std::uint32_t kMapRegionsMinimumReply = 20;  // through region 4

struct KV_PACKED ReadLowMemoryInput {
  std::uint32_t first = 0x408;
  std::uint32_t second = 0;
  std::uint32_t third = 500;
};
KV_CHECK_RECORD(ReadLowMemoryInput, 12);

struct KV_PACKED ReadLowMemoryReply {
  std::uint32_t low_memory;  // where the driver mapped low memory in this process
};
KV_CHECK_RECORD(ReadLowMemoryReply, 4);

// The BIOS data area's LPT1 to LPT3 base ports, from the mapped low memory.
inline constexpr std::uint32_t kBiosLptTableOffset = 0x408;
inline constexpr std::uint32_t kBiosLptTableSize = 6;

inline constexpr std::size_t kControlReplySize = 4;

}  // namespace kv::parport
