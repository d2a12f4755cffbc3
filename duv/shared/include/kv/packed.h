// Records whose bytes cross a boundary (host callbacks, records shared with
// other libraries, wire formats, shared memory) are packed structs whose size
// and field offsets are checked at compile time:
//
//   struct KV_PACKED watch_entry { std::uint32_t start; std::uint32_t end; std::uint8_t kind; };
//   KV_CHECK_RECORD(watch_entry, 9);
//   KV_CHECK_OFFSET(watch_entry, kind, 8);
//
// The byte-order helpers read and write multi-byte numbers of wire formats
// without alignment assumptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#define KV_PACKED __attribute__((packed))

#define KV_CHECK_SIZE(Type, bytes) static_assert(sizeof(Type) == (bytes), #Type " must be " #bytes " bytes")

#define KV_CHECK_OFFSET(Type, field, offset) \
  static_assert(offsetof(Type, field) == (offset), #Type "::" #field " must be at offset " #offset)

// Size check plus the properties that make a record safe to copy as bytes.
#define KV_CHECK_RECORD(Type, bytes)                                                         \
  static_assert(std::is_standard_layout_v<Type>, #Type " must be a standard-layout record"); \
  static_assert(std::is_trivially_copyable_v<Type>, #Type " must be trivially copyable");    \
  KV_CHECK_SIZE(Type, bytes)

namespace kv {

inline std::uint16_t read_be16(const std::uint8_t* p) noexcept {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t read_be32(const std::uint8_t* p) noexcept {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline std::uint16_t read_le16(const std::uint8_t* p) noexcept {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t read_le32(const std::uint8_t* p) noexcept {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
inline void write_be16(std::uint8_t* p, std::uint16_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
inline void write_be32(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
inline void write_le16(std::uint8_t* p, std::uint16_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void write_le32(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace kv
