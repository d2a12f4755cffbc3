// The programming run of a download: the image's flash bytes handed to the
// loaded programming library, then its commands in the order of the
// host's sequence (reset, algorithm, the CRC short cut, unlock, erase,
// program, verify), and a reset or a run at the end.
#pragma once

#include <cstdint>

namespace kv::sessionlib {

enum VESK_Programming_Sequence_Type : std::uint8_t {
  vesk_erase_blank_program_verify = 0,
  vesk_program_verify = 1,
  vesk_verify_only = 2,
  vesk_erase_only = 3,
};

// The failure codes of a run, in the session core's programming error code.
inline constexpr std::int32_t kResetFailed = 16;
inline constexpr std::int32_t kEraseFailed = 18;
inline constexpr std::int32_t kProgramFailed = 19;
inline constexpr std::int32_t kVerifyFailed = 20;

// False when the programming library is not loaded or a step failed.
bool run_programming_sequence();

}  // namespace kv::sessionlib
