// VC: the object image's CRC-16 run by run against the device's, which the
// CRC routine computes in target RAM so that only its command and result
// cross the probe link.
#pragma once

#include <cstdint>
#include <optional>

namespace kv::prog::program {

enum CrcLoadMode { CRC_Load = 0, CRC_SaveMemory = 1, CRC_RestoreMemory = 2 };

bool Load_crc_algorithm(CrcLoadMode mode, std::uint32_t address);
// Where the routine went: the algorithm's buffer, or for a classic
// algorithm whose buffer is too small its load address, saved first.
std::uint32_t place_crc_algorithm();
// Nothing when the user cancelled while the routine ran.
std::optional<std::uint16_t> device_crc(std::uint32_t routine, std::uint32_t first, std::uint32_t last,
                                        std::uint16_t initial);
void verify_crc_command();

inline constexpr std::int32_t kNoValidCrcData = 50;
inline constexpr std::int32_t kCrcMismatch = 51;
inline constexpr std::int32_t kCrcLoadFailed = 60;

}  // namespace kv::prog::program
