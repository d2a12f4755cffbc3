// Byte layout of the Java-link request and reply buffers. Multi-byte numbers
// are big-endian and kept as byte arrays, so the records have no alignment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kv/host_services.h"
#include "kv/packed.h"

namespace kv::hostlink {

inline constexpr std::uint8_t kJavalinkVersion = 0x01;
inline constexpr std::uint8_t kJavalinkRequestMagic[2] = {0xAA, 0x55};
inline constexpr std::uint8_t kJavalinkReplyMagic[2] = {0xBB, 0x66};

struct KV_PACKED JavalinkRequestHeader {
  std::uint8_t magic[2];
  std::uint8_t version;
  std::uint8_t length[4];  // of the whole request, header included
  std::uint8_t sequence[4];
  std::uint8_t session[4];  // 0 through host callbacks; the host-link library's session number
  std::uint8_t reserved[8];
};
KV_CHECK_RECORD(JavalinkRequestHeader, 23);
KV_CHECK_OFFSET(JavalinkRequestHeader, length, 3);
KV_CHECK_OFFSET(JavalinkRequestHeader, sequence, 7);
KV_CHECK_OFFSET(JavalinkRequestHeader, session, 11);
KV_CHECK_OFFSET(JavalinkRequestHeader, reserved, 15);

struct KV_PACKED JavalinkReplyHeader {
  std::uint8_t magic[2];
  std::uint8_t version;
  std::uint8_t length[4];             // 11 up to 8191
  std::uint8_t inverted_sequence[4];  // every bit of the request's sequence inverted
  std::uint8_t unused[12];
};
KV_CHECK_RECORD(JavalinkReplyHeader, 23);
KV_CHECK_OFFSET(JavalinkReplyHeader, length, 3);
KV_CHECK_OFFSET(JavalinkReplyHeader, inverted_sequence, 7);
KV_CHECK_OFFSET(JavalinkReplyHeader, unused, 11);

inline constexpr std::uint32_t kJavalinkBufferSize = static_cast<std::uint32_t>(kJavaLinkBufferSize);
inline constexpr std::uint32_t kJavalinkReplyLengthOffset = offsetof(JavalinkReplyHeader, length);
inline constexpr std::uint32_t kJavalinkSequenceOffset = offsetof(JavalinkRequestHeader, sequence);
inline constexpr std::uint32_t kJavalinkSessionOffset = offsetof(JavalinkRequestHeader, session);

}  // namespace kv::hostlink
