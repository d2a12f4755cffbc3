// The mailbox protocol with a running algorithm: a parameter block and a
// command word into the mailbox behind buffer A or B, the status polled
// until the algorithm marks the command done (0) or failed (FF), the
// recovery command after a failure, the liveness check, and the command
// list turned into capability and command flags.
#pragma once

#include <cstdint>
#include <string_view>

#include "kv/prog/algo/module_enable.h"
#include "kv/prog/algo/page_buffer.h"

namespace kv::prog::algo {

inline constexpr std::uint32_t kMailboxBytes = 64;
inline constexpr std::int32_t kRunningCommandTimedOut = 72;

enum RunningCommand : std::int32_t {
  kEnableModuleCommand = 1,
  kLivenessCommand = 2,
  kAfterFailureCommand = 3,
  kBlankCheckBytesCommand = 5,
  kBlankCheckWordsCommand = 6,
  kEraseModuleCommand = 9,
  kProgramBytesCommand = 10,
  kProgramWordsCommand = 11,
  kSetClockCommand = 14,
  kBeforeReadCommand = 16,
  kEraseRangeCommand = 30,
  kFlashStructureCommand = 31,
  kProtectionStructureCommand = 32,
  kInaccessibleStructureCommand = 33,
  kUnlockCommand = 34,
  kCrcCommand = 50,
};

// Returns the buffer the command went to, or 0 when both are busy (nothing is written).
std::uint32_t EXECUTE_RUNNING_ALGORITHM_COMMAND(const CommandParameters& parameters, std::int32_t command);
// Data and mailbox in one block write, the mailbox at buffer + buffer_size.
// 0 when no buffer is free, the count is 0 or does not fit the buffer.
std::uint32_t EXECUTE_RUNNING_ALGORITHM_COMMAND(const std::uint8_t* data, std::uint32_t user_address,
                                                std::int32_t count, std::int32_t command);
std::uint8_t read_algorithm_response(std::uint32_t buffer, AlgorithmResponse& response);
// Buffer A when its status reads free (0 or FF), else buffer B, else 0.
std::uint32_t choose_command_buffer();
bool TEST_FOR_COMPLETE(std::uint32_t buffer, AlgorithmResponse& response);
// The status a test read is done or failed.
bool response_complete(const AlgorithmResponse& response);
// True when the command timed out. A user's abort waits 2 s more and answers false.
// `response` holds what the last test read, so no further read is needed.
bool WAIT_FOR_COMMAND_COMPLETE_OR_KEY_DELAY_WITH_TIMEOUT(std::uint32_t buffer, std::int64_t timeout_us,
                                                         AlgorithmResponse& response);
// Command 3 after a failed command; a time-out ends the line with 72.
void run_failure_command();
bool algorithm_alive();
void PROCESS_COMMAND_LIST();
bool command_listed(std::int32_t command);
// The module was dropped: nothing is listed until the next enable.
void forget_command_list();

// The failure pattern of every caller: an empty line, `text`, the debug log's
// "Running Algorithm: <operation> Timed Out!!", the module dropped, code 72.
[[noreturn]] void running_command_timed_out(std::string_view text, std::string_view operation);

// The library's runner behind running_algorithm_commands().
RunningAlgorithmCommands& algorithm_runner();
// before_read and after_read around the page buffer's target reads.
ModuleReadSteps& algorithm_read_steps();

}  // namespace kv::prog::algo
