/*
 * Removes flash protection through the loaded algorithm's unlock command, and sets the chip
 * protection level from a command argument. The unlock response can name data that must still be
 * programmed; unlock_flash copies it to the host, and program_unlock_data then reloads the
 * algorithm, sends the bytes through the ordinary programming pipeline and compares the result.
 * Failures on this path end in a halt, so the success message and the clearing of the protected
 * block list are reached only when each step worked.
 */
#include <string>
#include <vector>

#include "kv/prog/algo/algorithm_loader.h"
#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/argument_readers.h"
#include "kv/prog/algo/flash_block_lists.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/arm/target_operations.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/command_language.h"
#include "kv/prog/command_table.h"
#include "kv/prog/program/program_pipeline.h"
#include "kv/prog/program/protection_commands.h"
#include "kv/prog/program/read_back_commands.h"
#include "kv/prog/status_output.h"
#include "kv/trace_log.h"

namespace kv::prog::program {
namespace {

using algo::loaded_algorithm;

inline constexpr std::int32_t kDataToProgram = 1;

[[noreturn]] void unlock_failed() {
  write_status_line("");
  write_status_text("ERROR: Unable to disable Flash Protection.");
  write_status_line("");
  internal_prog_halt(kUnlockFailed);
}

// The bytes from `address` on, read as the aligned words that hold them.
std::vector<std::uint8_t> read_as_words(std::uint32_t address, std::uint32_t length) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(length);
  algo::AlgorithmTarget& target = algo::algorithm_target();
  // Reading starts at the aligned word below the address and drops the bytes before it. Address
  // 0x1002 with length 5 reads the words at 0x1000 and 0x1004 and keeps two bytes of the first and
  // three of the second. Length 0 reads nothing.
  const std::uint32_t skip = address & 3u;
  for (std::uint32_t word = address - skip; bytes.size() < length; word += 4) {
    const std::uint32_t value = target.read_memory(word, 4);
    for (std::uint32_t b = word == address - skip ? skip : 0; b < 4 && bytes.size() < length; ++b)
      bytes.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
  }
  return bytes;
}

// The reload restarts the algorithm without losing the preserve ranges it was given.
class KeepPreserved {
 public:
  KeepPreserved() : saved_(loaded_algorithm().keep_preserved) { loaded_algorithm().keep_preserved = true; }
  // Puts back the earlier setting, not simply false, and does so too when the reload throws.
  ~KeepPreserved() { loaded_algorithm().keep_preserved = saved_; }
  KeepPreserved(const KeepPreserved&) = delete;
  KeepPreserved& operator=(const KeepPreserved&) = delete;

 private:
  bool saved_;
};

// The algorithm gives target addresses; the pipeline takes user addresses.
void program_unlock_data(std::uint32_t target_address, const std::vector<std::uint8_t>& data) {
  {
    KeepPreserved keep;
    algo::reload_algorithm();
  }
  // Taken after the reload, so that the addresses below are those of the algorithm now loaded.
  const algo::module_record& m = loaded_algorithm().module;
  ProgrammingState& state = programming_state();
  state.program_preserved = false;
  // The whole module, both ends included, so limits left by an earlier command do not apply to
  // this data.
  state.range_low = m.base_address;
  state.range_high = m.base_address + m.module_size - 1;
  // Cleared first because it is tested once the data has been programmed; an old error would look
  // like a failed unlock.
  state.error = false;
  log_blank_line();
  state.current_address = algo::user_address(m, target_address);
  reset_buffer_state();
  for (std::uint8_t value : data) feed_program_byte(value);
  // Writes out what the feeding left in the buffer, which has to happen before the error flag and
  // the flash are checked.
  do_programming_of_buffered_data();
  if (state.error) unlock_failed();
  // Compares at the target address, the one the algorithm gave, while the pipeline above was given
  // the user address.
  if (read_as_words(target_address, static_cast<std::uint32_t>(data.size())) != data) {
    write_status_line("");
    write_status_text("VERIFY ERROR.");
    internal_prog_halt(kVerifyMismatch);
  }
}

void chip_protect_command() { set_chip_protect_level(algo::next_hex_argument()); }

}  // namespace

void unlock_flash() {
  algo::AlgorithmResponse response;
  const algo::CommandOutcome outcome = algo::algorithm_runner().run(
      algo::kUnlockCommand, {}, loaded_algorithm().options.running_timeout_us, response);
  // A command that timed out gets no failure command; the command table is reset before the halt
  // instead.
  if (outcome == algo::CommandOutcome::timed_out) {
    write_status_line("");
    write_status_text("Error! Last command failed.");
    debug_log("Running Algorithm: Unlock Command Timed Out!!");
    reset_command_table();
    internal_prog_halt(kUnlockTimedOut);
  }
  if (outcome != algo::CommandOutcome::completed) {
    algo::run_failure_command();
    unlock_failed();
  }
  // As an unsigned number a negative length becomes very large, so the limit check below catches
  // it as well.
  const auto length = static_cast<std::uint32_t>(response.result3);
  // The length comes from target RAM: more than the engine's buffer is refused, not cut.
  if (length > kUnlockDataLimit) {
    const std::string reason = "Unlock data of " + std::to_string(length) +
                               " bytes is longer than its buffer of " + std::to_string(kUnlockDataLimit) +
                               " bytes.";
    write_status_line("");
    write_status_text(reason);
    debug_log(reason);
    unlock_failed();
  }
  // Must be read before program_unlock_data, whose reload restarts the algorithm that filled this
  // buffer.
  const std::vector<std::uint8_t> data = read_as_words(response.buffer_address, length);
  if (response.result1 == kDataToProgram)
    program_unlock_data(static_cast<std::uint32_t>(response.result2), data);
  write_status_line("");
  write_status_text("Flash protection disabled.");
  write_status_line("");
  algo::protected_blocks().clear();
}

// False means that the command is not one of these; a command that fails halts and does not return
// here.
bool run_protection_command(std::uint16_t command) {
  switch (command) {
    case kUN:
      unlock_flash();
      return true;
    case kCP:
      chip_protect_command();
      return true;
    default:
      return false;
  }
}

}  // namespace kv::prog::program
