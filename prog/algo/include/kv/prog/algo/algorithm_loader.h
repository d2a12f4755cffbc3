// CM: choosing the algorithm file of a module, preparing the target,
// reading the file's header and user functions, loading and checking the
// code, then the module enable. Failures end the command through
// internal_prog_halt with the codes below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kv::prog::algo {

inline constexpr std::int32_t kDeviceDidNotInitialise = 13;
inline constexpr std::int32_t kFileOpenFailed = 11;
inline constexpr std::int32_t kBadUserOrCodeLine = 12;
inline constexpr std::int32_t kLoadCheckFailed = 14;
inline constexpr std::int32_t kAlgorithmRunFailed = 15;
inline constexpr std::int32_t kNoBackgroundMode = 34;
inline constexpr std::int32_t kProcessorNotAccessible = 35;
inline constexpr std::int32_t kInvalidAlgorithmFile = 36;
inline constexpr std::int32_t kMissingBaseAddress = 39;
inline constexpr std::int32_t kAlgorithmFileMissing = 41;

// The CM handler; also the body of a reload.
void PICK_SETUP_FILE();
// PICK_SETUP_FILE quietly, with the file and base address of the last CM.
void reload_algorithm();
bool init_prg();
bool LOAD_PRG(const std::string& file_name);
bool verify_prg();
// True when the stored check value matches; `crc` is the computed one.
bool test_crc(std::uint16_t& crc);

// The measured target clock in Hz; nullopt when it cannot be measured.
class TargetClock {
 public:
  virtual ~TargetClock() = default;
  virtual std::optional<std::uint32_t> measure_hz() = 0;
};
TargetClock* set_target_clock(TargetClock* clock);

}  // namespace kv::prog::algo
