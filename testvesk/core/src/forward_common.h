// What the forwarding routines share: the debug-log texts of results, and
// the collection of a value written during a download.
#pragma once

#include <cstdint>
#include <string>

namespace kv::session {

std::string mem_result_name(std::uint32_t code);
std::string target_state_display_name(std::uint32_t state);
void log_not_active();
// test_write_bytes for the value's bytes; the ones it accepts go into the
// download image, least significant first. Its result.
std::uint32_t collect_download_value(std::uint32_t address, std::uint64_t value, std::uint32_t bytes);

void log_hex_dump(const char* label, std::uint32_t address, const std::uint8_t* bytes, std::uint32_t count);

}  // namespace kv::session
