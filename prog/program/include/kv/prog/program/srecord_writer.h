// S-record lines of uploaded flash: S1, S2 or S3 by the widest address the
// record touches, upper-case hex, no header and no termination record.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kv::prog::program {

inline constexpr std::size_t kMaxRecordBytes = 16;

// One record of 1..16 data bytes at `address`.
std::string srecord_line(std::uint32_t address, std::span<const std::uint8_t> data);

}  // namespace kv::prog::program
