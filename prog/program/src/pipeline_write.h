// A few bytes programmed at a user address through the pipeline, as PS, PF
// and PT do it.
#pragma once

#include <cstdint>
#include <span>

namespace kv::prog::program {

// Only bytes inside [low, high] are programmed; `program_preserved` holds for
// this write alone.
void program_bytes_at(std::uint32_t address, std::span<const std::uint8_t> bytes, std::uint32_t low,
                      std::uint32_t high, bool program_preserved);

}  // namespace kv::prog::program
