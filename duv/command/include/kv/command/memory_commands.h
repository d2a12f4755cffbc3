// The memory display and modify commands: DASM, DUMP (.B, .W, .L), MM and
// its forms (interactive inside a macro file), UPLOAD_SREC. Reads go through
// the memory cache, writes through its write-through routines. Ranges are
// compared as unsigned 32-bit addresses.
#pragma once

#include <cstdint>

#include "kv/short_str.h"

namespace kv::command {

inline constexpr std::int32_t kDumpBytes = 1210;
inline constexpr std::int32_t kDumpWords = 1211;
inline constexpr std::int32_t kDumpLongs = 1212;
inline constexpr std::int32_t kModifyBytes = 1232;
inline constexpr std::int32_t kModifyWords = 1233;
inline constexpr std::int32_t kModifyLongs = 1234;

void dasm_command();
void dump_command(std::int32_t command);
void mm_command(std::int32_t command);
void upload_srec_command();

// Two upper-case hex digits, or "uu" for the cache's unreadable marker.
ShortStr50 format_memory_byte(std::uint16_t value);

}  // namespace kv::command
