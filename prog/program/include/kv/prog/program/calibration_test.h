// RT: the programmed application runs and asks the engine for service
// through a mailbox of 16 words in target RAM; the requests it may make.
#pragma once

#include <array>
#include <cstdint>

namespace kv::prog::program {

inline constexpr std::uint32_t kServiceMarker = 0x0BB00000;
inline constexpr std::uint32_t kMailboxWords = 16;
// Texts the application hands over are refused from this length on.
inline constexpr std::uint32_t kTextLengthLimit = 256;
// A feature value is programmed into flash later; anything longer is no feature.
inline constexpr std::uint32_t kFeatureValueLimit = 4096;

inline constexpr std::int32_t kCalibrationTestFailed = 82;
inline constexpr std::int32_t kCalibrationTestNotStarted = 84;

enum TestRunRequest : std::uint32_t {
  kAddFeatureRequest = 0x0AA00001,
  kInputQueryRequest = 0x0AA00002,
  kWriteToLogRequest = 0x0AA00003,
  kDisplayDialogRequest = 0x0AA00004,
  kLocalTimeRequest = 0x0AA00005,
  kUtcTimeRequest = 0x0AA00006,
};

using MailboxWords = std::array<std::uint32_t, kMailboxWords>;

// Serves the request in word 0; results go into the other words.
void serve_test_run_request(MailboxWords& words);

void run_calibration_test();

}  // namespace kv::prog::program
