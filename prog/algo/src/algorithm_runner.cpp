#include "kv/prog/algo/algorithm_runner.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "kv/arm/arm_core_model.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/kvdialogs.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/core_lockup.h"
#include "kv/prog/algo/flash_block_lists.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/command_language.h"
#include "kv/prog/command_table.h"
#include "kv/prog/programming_results.h"
#include "kv/prog/status_output.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"

namespace kv::prog::algo {
namespace {

// Word index within the mailbox, so the status sits at byte offset 16. The host puts the command
// in the top byte of this word and reads the status back from the same byte.
inline constexpr std::uint32_t kStatusWord = 4;
inline constexpr std::uint8_t kStatusDone = 0;
inline constexpr std::uint8_t kStatusFailed = 0xFF;
inline constexpr std::int64_t kCancelGraceUs = 2'000'000;
inline constexpr std::uint32_t kLivenessTests = 1000;
inline constexpr std::uint32_t kLivenessWord1 = 0x5AC3E10F;
inline constexpr std::uint32_t kLivenessWord2 = 0x0F1E2D3C;

const module_record& module() { return loaded_algorithm().module; }

// With a buffer at 0x20001000 and a buffer_size of 0x400, the mailbox starts at 0x20001400.
std::uint32_t mailbox_of(std::uint32_t buffer) { return buffer + module().buffer_size; }

// A file that is no running algorithm must not have its target driven as one.
bool running_algorithm_checked() {
  if (loaded_algorithm().options.running_algorithm) return true;
  write_status_line("");
  write_status_text("ERROR 3B9D47C2");
  hostlink::KVMessageDlg(true, "ERROR 3B9D47C2", hostlink::mtError, {hostlink::mbAbort}, 0);
  return false;
}

void put_word(std::uint8_t* at, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) at[b] = static_cast<std::uint8_t>(value >> (8 * b));
}

std::uint32_t get_word(const std::uint8_t* at) {
  // Only the top byte needs the cast: it would otherwise be shifted as a signed int, and a value
  // of 0x80 or more would reach the sign bit.
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

bool status_free(std::uint32_t buffer) {
  AlgorithmResponse response;
  read_algorithm_response(buffer, response);
  return response_complete(response);
}

void count_send_time(std::int32_t command, std::int64_t since) {
  // Only the two programming commands add to the download time. The caller takes its start time
  // before looking for a buffer, so that search is included.
  if (command != kProgramBytesCommand && command != kProgramWordsCommand) return;
  programming_statistics().download_only_time_us += get_time_microseconds() - since;
}

// Command numbers as read from the target, in list order. Empty until PROCESS_COMMAND_LIST has run
// and again after forget_command_list().
struct Capabilities {
  std::vector<std::uint8_t> listed;
};

Capabilities& capabilities() {
  static Capabilities own;
  return own;
}

// Which command slots a listed command number makes active.
void activate_listed(std::uint8_t number) {
  switch (number) {
    case kBlankCheckBytesCommand:
    case kBlankCheckWordsCommand:
      set_command_active(kBM, true);
      break;
    case kEraseModuleCommand:
      set_command_active(kEM, true);
      set_command_active(kEN, true);
      break;
    case kProgramWordsCommand:
      set_command_active(kPW, true);
      // An algorithm that programs words also gets the slots of the byte command.
      // apply_fixed_command_flags() can take some of them away again.
      [[fallthrough]];
    case kProgramBytesCommand:
      for (std::uint16_t slot : {kPB, kPM, kPR, kPF}) set_command_active(slot, true);
      break;
    case kEraseRangeCommand:
      set_command_active(kER, true);
      break;
    case kFlashStructureCommand:
      set_command_active(kEO, true);
      break;
    case kUnlockCommand:
      set_command_active(kUN, true);
      break;
    case kCrcCommand:
      // Being listed is not enough here; the options must allow the CRC too.
      set_command_active(kVC, loaded_algorithm().options.crc_allowed);
      break;
    default:
      break;
  }
}

// Has to run after activate_listed(), because the write restrictions clear slots which the command
// list may just have switched on. Run the other way round, a listed programming command would
// bring them back.
void apply_fixed_command_flags() {
  const AlgorithmOptions& o = loaded_algorithm().options;
  set_command_active(kBR, !o.blank_module_only);
  if (o.no_byte_writes) set_command_active(kPB, false);
  if (o.no_individual_writes) {
    set_command_active(kPB, false);
    set_command_active(kPW, false);
  }
  for (std::uint16_t slot : {kVM, kVR, kUM, kUR, kSM, kRT, kDF, kSA}) set_command_active(slot, true);
  if (arm::arm_device_settings().unsecure_support == arm::unsecure_Cypress_Psoc4)
    set_command_active(kCP, true);
  set_command_active(kPT, o.trim.has_value());
  set_command_active(kCS, o.serialize_allowed);
  set_command_active(kPS, o.serialize_allowed);
}

// The timeout is checked first, so a command that finishes just after its time ran out is still
// reported as timed out.
CommandOutcome outcome_of(bool timed_out, bool complete, const AlgorithmResponse& response) {
  if (timed_out) return CommandOutcome::timed_out;
  if (!complete) return CommandOutcome::cancelled;
  return response.status == kStatusFailed ? CommandOutcome::failed : CommandOutcome::completed;
}

class AlgorithmRunner final : public RunningAlgorithmCommands {
 public:
  CommandOutcome run(std::int32_t command, const CommandParameters& parameters, std::uint32_t timeout_us,
                     AlgorithmResponse& response) override {
    const std::uint32_t buffer = EXECUTE_RUNNING_ALGORITHM_COMMAND(parameters, command);
    if (buffer == 0) return CommandOutcome::timed_out;
    const bool timed_out = WAIT_FOR_COMMAND_COMPLETE_OR_KEY_DELAY_WITH_TIMEOUT(buffer, timeout_us, response);
    return outcome_of(timed_out, response_complete(response), response);
  }
  void run_failure_command() override { algo::run_failure_command(); }
  void process_command_list() override { PROCESS_COMMAND_LIST(); }
  bool listed(std::int32_t command) override { return command_listed(command); }
  bool query_structure(std::int32_t command) override { return request_flash_structure(command); }
};

}  // namespace

std::uint8_t read_algorithm_response(std::uint32_t buffer, AlgorithmResponse& response) {
  std::array<std::uint8_t, 16> bytes{};
  std::array<std::uint8_t, 16> failed{};
  // One read fetches the status word and the three result words behind it, mailbox bytes 16 to 31.
  algorithm_target().read_block(mailbox_of(buffer) + 4 * kStatusWord, bytes.size(), 4, bytes.data(),
                                failed.data());
  // The status is the top byte of a little-endian word, so a word of 0xFF000000 gives 0xFF, a
  // failure.
  response.status = static_cast<std::uint8_t>(get_word(&bytes[0]) >> 24);
  response.buffer_address = buffer;
  response.result1 = static_cast<std::int32_t>(get_word(&bytes[4]));
  response.result2 = static_cast<std::int32_t>(get_word(&bytes[8]));
  response.result3 = static_cast<std::int32_t>(get_word(&bytes[12]));
  return response.status;
}

// Prefers the first buffer and tries the second only if the module has one. It looks once and does
// not wait; 0 tells the caller that both are busy.
std::uint32_t choose_command_buffer() {
  const module_record& m = module();
  if (status_free(m.buffer_address)) return m.buffer_address;
  if (m.second_buffer_address != 0 && status_free(m.second_buffer_address)) return m.second_buffer_address;
  return 0;
}

// Sends a command that has parameters but no data block. The command number must fit in eight
// bits, as it is shifted into the top byte of the status word and higher bits would be lost.
std::uint32_t EXECUTE_RUNNING_ALGORITHM_COMMAND(const CommandParameters& p, std::int32_t command) {
  debug_log("EXECUTE_RUNNING_ALGORITHM_COMMAND");
  if (!running_algorithm_checked()) return 0;
  const std::int64_t start = get_time_microseconds();
  const std::uint32_t buffer = choose_command_buffer();
  if (buffer == 0) return 0;
  std::array<std::uint8_t, kMailboxBytes> block{};
  for (int i = 0; i < 4; ++i) put_word(&block[4 * i], static_cast<std::uint32_t>(p[i]));
  // Word 4 is reserved for the command, so p[4] to p[6] move up by one and p[4] lands at byte
  // offset 20. Word 4 goes out as zero with this block.
  for (int i = 4; i < 7; ++i) put_word(&block[4 * (i + 1)], static_cast<std::uint32_t>(p[i]));
  AlgorithmTarget& target = algorithm_target();
  target.write_block(mailbox_of(buffer), block.size(), block.data());
  // A separate write, so the algorithm sees the command only after its parameters.
  target.write_memory(mailbox_of(buffer) + 4 * kStatusWord, 4, static_cast<std::uint32_t>(command) << 24);
  count_send_time(command, start);
  return buffer;
}

// Sends a data block together with its command. The block is placed at the end of the buffer so
// that it touches the mailbox, and one write can carry both.
std::uint32_t EXECUTE_RUNNING_ALGORITHM_COMMAND(const std::uint8_t* data, std::uint32_t user_address,
                                                std::int32_t count, std::int32_t command) {
  debug_log("EXECUTE_RUNNING_ALGORITHM_COMMAND");
  if (!running_algorithm_checked()) return 0;
  const std::int64_t start = get_time_microseconds();
  const module_record& m = module();
  // A block longer than the buffer would overrun the staging area and the target's RAM.
  if (data == nullptr || count <= 0 || static_cast<std::uint32_t>(count) > m.buffer_size) return 0;
  const std::uint32_t buffer = choose_command_buffer();
  if (buffer == 0) return 0;
  const auto n = static_cast<std::uint32_t>(count);
  // For a buffer_size of 0x400 and 0x10 bytes, the data starts at buffer + 0x3F0 and ends where
  // the mailbox begins, at buffer + 0x400.
  const std::uint32_t data_address = buffer + m.buffer_size - n;
  std::vector<std::uint8_t>& staging = loaded_algorithm().staging_area;
  // Clears whatever an earlier block left, so mailbox words not set below go out as zero.
  staging.assign(n + kMailboxBytes, 0);
  std::copy(data, data + n, staging.begin());
  std::uint8_t* mailbox = staging.data() + n;
  put_word(mailbox, module_address(m, user_address));
  put_word(mailbox + 4, n);
  // The algorithm needs the data address, because it moves with the length of the block.
  put_word(mailbox + 8, data_address);
  put_word(mailbox + 4 * kStatusWord, static_cast<std::uint32_t>(command) << 24);
  algorithm_target().write_block(data_address, n + kMailboxBytes, staging.data());
  count_send_time(command, start);
  return buffer;
}

bool response_complete(const AlgorithmResponse& response) {
  return response.status == kStatusDone || response.status == kStatusFailed;
}

bool TEST_FOR_COMPLETE(std::uint32_t buffer, AlgorithmResponse& response) {
  if (!running_algorithm_checked()) return false;
  read_algorithm_response(buffer, response);
  return response_complete(response);
}

bool WAIT_FOR_COMMAND_COMPLETE_OR_KEY_DELAY_WITH_TIMEOUT(std::uint32_t buffer, std::int64_t timeout_us,
                                                         AlgorithmResponse& response) {
  debug_log("WAIT_FOR_COMMAND_COMPLETE_OR_KEY_DELAY_WITH_TIMEOUT");
  if (!running_algorithm_checked()) return false;
  // The 64-bit clock: a wait across the 32-bit tick's wrap must not time out at once.
  bool complete = false;
  bool aborted = false;
  const Timeout wait(timeout_us);
  for (PollPauses pauses(wait); !wait.expired(); pauses.pause()) {
    complete = TEST_FOR_COMPLETE(buffer, response);
    if (complete) break;
    aborted = key_pressed();
    if (aborted) break;
  }
  if (!complete) complete = TEST_FOR_COMPLETE(buffer, response);
  if (!complete && !aborted) return true;
  if (aborted && !complete) {
    write_status_text(" Canceling ... ");
    debug_log("CANCELLED");
    poll_until(kCancelGraceUs, [&] { return TEST_FOR_COMPLETE(buffer, response); });
  }
  return false;
}

// Reports the timeout and ends the current operation; the lockup check comes first because it
// still needs the target, and the halt at the end leaves this function for good.
void running_command_timed_out(std::string_view text, std::string_view operation) {
  write_status_line("");
  write_status_text(text);
  if (const std::optional<std::uint32_t> pc = locked_up_core_pc())
    write_status_line("The flash algorithm's core locked up at PC $" + std::string(hex_long(*pc).view()) +
                      ".");
  debug_log("Running Algorithm: " + std::string(operation) + " Timed Out!!");
  reset_command_table();
  internal_prog_halt(kRunningCommandTimedOut);
}

void run_failure_command() {
  const std::uint32_t buffer = EXECUTE_RUNNING_ALGORITHM_COMMAND(CommandParameters{}, kAfterFailureCommand);
  AlgorithmResponse response;
  if (buffer == 0 || WAIT_FOR_COMMAND_COMPLETE_OR_KEY_DELAY_WITH_TIMEOUT(
                         buffer, loaded_algorithm().options.running_timeout_us, response)) {
    running_command_timed_out("Error! Last command failed.", "Before Read");
  }
}

bool algorithm_alive() {
  CommandParameters p{};
  p[0] = static_cast<std::int32_t>(kLivenessWord1);
  p[1] = static_cast<std::int32_t>(kLivenessWord2);
  const std::uint32_t buffer = EXECUTE_RUNNING_ALGORITHM_COMMAND(p, kLivenessCommand);
  if (buffer == 0) return false;
  AlgorithmResponse response;
  // Polls up to 1000 times with 1 ms between tests, so a silent algorithm costs a little over a
  // second.
  for (std::uint32_t test = 0; test < kLivenessTests && !TEST_FOR_COMPLETE(buffer, response); ++test)
    delay_ms(1);
  read_algorithm_response(module().buffer_address, response);
  return static_cast<std::uint32_t>(response.result1) == (kLivenessWord1 ^ kLivenessWord2);
}

// Rebuilds the command table from the list in target memory. The order matters: the listed
// commands switch slots on, the options then adjust them, and only then is the menu built.
void PROCESS_COMMAND_LIST() {
  debug_log("PROCESS_COMMAND_LIST");
  if (!running_algorithm_checked()) return;
  module_record& m = loaded_algorithm().module;
  Capabilities& c = capabilities();
  // Without this, processing a second list would keep the commands of the previous algorithm.
  c.listed.clear();
  AlgorithmTarget& target = algorithm_target();
  for (std::uint32_t i = 0; i < m.command_list_count; ++i)
    c.listed.push_back(static_cast<std::uint8_t>(target.read_memory(m.command_list_address + i, 1)));
  for (std::uint8_t number : c.listed) activate_listed(number);
  apply_fixed_command_flags();
  build_command_menu();
  m.module_selected = true;
}

void forget_command_list() { capabilities().listed.clear(); }

bool command_listed(std::int32_t command) {
  const std::vector<std::uint8_t>& listed = capabilities().listed;
  // The option is tested too, so numbers left from an earlier list do not count once a classic
  // algorithm is loaded.
  return loaded_algorithm().options.running_algorithm &&
         std::find(listed.begin(), listed.end(), command) != listed.end();
}

RunningAlgorithmCommands& algorithm_runner() {
  static AlgorithmRunner own;
  return own;
}

}  // namespace kv::prog::algo
