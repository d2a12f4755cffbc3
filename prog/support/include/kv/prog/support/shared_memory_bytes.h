// Byte access to the shared probe registry's segment (kv/shared_probe_registry.h)
// under its inter-process lock, and the removal of a segment that no process
// uses any more.
//
// Offsets outside the 4096-byte segment are refused: nothing is read or
// written there.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::prog {

// The offset, or 0 when nothing was stored (not attached, offset outside, no lock).
std::uint32_t write_shared_memory_byte(std::uint8_t value, std::uint32_t offset);
// 0 when nothing could be read.
std::uint8_t read_shared_memory_byte(std::uint32_t offset);
// The text area at offset 100 (the host's identifier field), which ends
// where the probe slots begin.
std::uint32_t write_shared_memory_text(const char* text);
// True when the segment is gone or still in use; false when its state could
// not be asked or it could not be removed.
bool remove_unused_shared_memory();

}  // namespace kv::prog
