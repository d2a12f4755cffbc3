#include <span>
#include <string>

#include "kv/kvdialogs.h"
#include "kv/probe/probe_protocol.h"
#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/module_enable.h"
#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/object_image.h"
#include "kv/prog/program/program_pipeline.h"
#include "kv/prog/programming_results.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_output.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"
#include "kv/transport/usb_probe_io.h"

namespace kv::prog::program {
namespace {

using algo::loaded_algorithm;

// Carries the byte count into the classic routine and its result back out, where zero means the
// block was programmed.
inline constexpr std::uint32_t kResultRegister = 2;
inline constexpr std::uint32_t kAddressRegister = 1;
inline constexpr std::uint32_t kBufferRegister = 3;
inline constexpr std::uint32_t kClassicWaitMs = 2000;
inline constexpr double kMaxPacedBytesPerSecond = 6144.0;
inline constexpr std::int64_t kPacingWindowUs = 50'000'000;
inline constexpr std::int64_t kSmallImageSpreadUs = 5'000'000;
inline constexpr std::int64_t kSmallImagePauseLimitUs = 500'000;

const algo::module_record& module() { return loaded_algorithm().module; }

[[noreturn]] void fail_programming() {
  programming_state().error = true;
  write_status_text("Error during programming.");
  internal_prog_halt(kProgrammingFailed);
}

// Only the one driver kind that needs it is slowed down.
bool paced_probe() {
  return probe::probe_transport_kind() == transport::TransportKind::usb_probe &&
         transport::usb_probe_driver() == transport::usbtethra_type_type::Usbtethra_PIRREL;
}

struct Pacing {
  std::int64_t latched = 0;
  std::uint32_t image_bytes = 0;
  std::size_t block_count = 0;
};

// Holds a paced probe to 6144 bytes per second, measured from pacing.latched. A block of 1024
// bytes is due 166,666 us; if only 100,000 us have passed, the rate is 10,240 and the wait is the
// remaining 66,666 us. An error or a pressed key skips the pause, so stopping is not delayed.
void pace_block_transfer(Pacing& pacing, std::size_t block_length) {
  if (block_length == 0 || programming_state().error || key_pressed() || !paced_probe()) return;
  const std::int64_t t = get_time_microseconds() - pacing.latched;
  // A zero time would divide by zero in the rate; negative times and those of 50 seconds or more
  // are no usable measure.
  if (t > 0 && t < kPacingWindowUs) {
    const double rate = static_cast<double>(block_length) / (static_cast<double>(t) / 1'000'000.0);
    const auto due =
        static_cast<std::int64_t>(static_cast<double>(block_length) / kMaxPacedBytesPerSecond * 1e6);
    if (rate > kMaxPacedBytesPerSecond && due - t > 0) busy_wait_microseconds(due - t);
  }
  // Images of 1025 to 16383 bytes get a further pause that spreads five seconds over the blocks:
  // 20 blocks wait 250,000 us each, while 4 blocks would wait 1,250,000 us and are held to the
  // limit of 500,000.
  if (pacing.image_bytes > 1024 && pacing.image_bytes < 0x4000 && pacing.block_count > 0) {
    busy_wait_microseconds(std::min<std::int64_t>(
        kSmallImageSpreadUs / static_cast<std::int64_t>(pacing.block_count), kSmallImagePauseLimitUs));
  }
}

// Expects the block's data in the target buffer already, as program_classic writes it first. The
// word routine is preferred, and the byte routine serves when the module has no word entry.
void start_write_sequence(const ProgramBlock& block) {
  algo::invalidate_page_buffer();
  const algo::module_record& m = module();
  const std::uint32_t routine = m.entry(algo::kProgramWordsEntry) != 0 ? m.entry(algo::kProgramWordsEntry)
                                                                       : m.entry(algo::kProgramBytesEntry);
  const std::uint32_t start = algo::load_routine_section(routine);
  algo::AlgorithmTarget& target = algo::algorithm_target();
  if (m.stack_pointer != 0) target.write_register(algo::kStackPointer, m.stack_pointer);
  target.write_register(kResultRegister, static_cast<std::uint32_t>(block.data.size()));
  // The classic routine gets a module address, whereas send_block passes the user address on as it
  // is.
  target.write_register(kAddressRegister, algo::module_address(m, block.user_address));
  target.write_register(kBufferRegister, m.buffer_address);
  target.run_from(start);
}

void wait_classic_sequence() {
  algo::invalidate_page_buffer();
  algo::AlgorithmTarget& target = algo::algorithm_target();
  // A routine that never halts has not programmed its block.
  if (!target.wait_for_halt(kClassicWaitMs) || target.read_register(kResultRegister) != 0) fail_programming();
}

// True when the command finished; a failed one runs the failure command and sets the error flag.
bool wait_running_command(std::uint32_t buffer, std::string_view operation) {
  algo::AlgorithmResponse response;
  const std::int64_t start = get_time_microseconds();
  const bool timed_out = algo::WAIT_FOR_COMMAND_COMPLETE_OR_KEY_DELAY_WITH_TIMEOUT(
      buffer, loaded_algorithm().options.running_timeout_us, response);
  programming_statistics().waiting_for_completion_us += get_time_microseconds() - start;
  if (timed_out) {
    programming_state().error = true;
    algo::running_command_timed_out("Error! Last command failed.", operation);
  }
  if (!algo::response_complete(response)) return false;
  if (response.status != 0xFF) return true;
  algo::run_failure_command();
  programming_state().error = true;
  return false;
}

// Settles whatever is still programming after the last block: with two buffers the loop in
// program_running has not waited for the final one. A buffer address of zero means the module has
// no such buffer.
void wait_running_sequence() {
  algo::invalidate_page_buffer();
  const algo::module_record& m = module();
  for (std::uint32_t buffer : {m.buffer_address, m.second_buffer_address}) {
    if (buffer == 0) continue;
    algo::AlgorithmResponse response;
    if (algo::WAIT_FOR_COMMAND_COMPLETE_OR_KEY_DELAY_WITH_TIMEOUT(
            buffer, loaded_algorithm().options.running_timeout_us, response)) {
      programming_state().error = true;
      algo::running_command_timed_out("Error during programming.", "Write Sequence");
    }
    if (response.status == 0xFF) {
      algo::run_failure_command();
      fail_programming();
    }
  }
}

void program_classic(Pacing& pacing) {
  algo::AlgorithmTarget& target = algo::algorithm_target();
  for (const ProgramBlock& block : programming_state().blocks) {
    pacing.latched = get_time_microseconds();
    const std::int64_t download = get_time_microseconds();
    target.write_block(module().buffer_address, static_cast<std::uint32_t>(block.data.size()),
                       block.data.data());
    programming_statistics().download_only_time_us += get_time_microseconds() - download;
    start_write_sequence(block);
    wait_classic_sequence();
    if (programming_state().error) break;
    pace_block_transfer(pacing, block.data.size());
    if (key_pressed()) break;
  }
}

// Returns the buffer the block went into, which the caller later waits on; a zero means no buffer
// took the command and is handled like a timeout.
std::uint32_t send_block(const ProgramBlock& block, std::int32_t command) {
  const std::uint32_t buffer = algo::EXECUTE_RUNNING_ALGORITHM_COMMAND(
      block.data.data(), block.user_address, static_cast<std::int32_t>(block.data.size()), command);
  if (buffer == 0) {
    programming_state().error = true;
    algo::running_command_timed_out("Error! Last command failed.", "do_programming_of_buffered_data");
  }
  return buffer;
}

void program_running(Pacing& pacing) {
  const std::int32_t command = algo::command_listed(algo::kProgramWordsCommand) ? algo::kProgramWordsCommand
                                                                                : algo::kProgramBytesCommand;
  const bool two_buffers = module().second_buffer_address != 0;
  const auto& blocks = programming_state().blocks;
  // Zero means no earlier block: with two buffers the first block goes out without a wait, and the
  // second then waits for the first one's buffer.
  std::uint32_t previous = 0;
  for (const ProgramBlock& block : blocks) {
    pacing.latched = get_time_microseconds();
    const std::uint32_t buffer = send_block(block, command);
    pace_block_transfer(pacing, block.data.size());
    pacing.latched = get_time_microseconds();
    // With two buffers this block loads while the previous one programs.
    const std::uint32_t wait_for = two_buffers ? previous : buffer;
    if (wait_for != 0 && !wait_running_command(wait_for, "do_programming_of_buffered_data")) break;
    previous = buffer;
    if (programming_state().error || key_pressed()) break;
  }
  if (!programming_state().error) wait_running_sequence();
}

bool all_data_preserved() {
  ObjectImage& image = object_image();
  image.rewind();
  std::uint32_t address = 0;
  std::uint8_t value = 0;
  while (image.next_byte(address, value))
    if (!in_preserved_range(address)) return false;
  return true;
}

}  // namespace

void do_programming_of_buffered_data() {
  const std::int64_t start = get_time_microseconds();
  // The block still open must be closed first, or the tail of the data would miss the list.
  flush_program_buffer();
  ProgrammingState& state = programming_state();
  if (state.blocks.empty()) {
    write_status_line("No data to program.");
    // An empty list counts as an error unless preserve ranges explain it; then the flag is cleared
    // once the warning has been shown.
    state.error = true;
    if (all_data_preserved()) {
      hostlink::KVMessageDlg(true, "Warning : All data are preserved.", hostlink::mtWarning, {hostlink::mbOK},
                             0);
      state.error = false;
    }
    return;
  }
  Pacing pacing;
  pacing.image_bytes = object_image().byte_count();
  pacing.block_count = state.blocks.size();
  std::int32_t bytes = 0;
  for (const ProgramBlock& block : state.blocks) bytes += static_cast<std::int32_t>(block.data.size());
  // The blocks are dropped on an exception too, so that none stays queued for a later run; the
  // time and byte totals are then not raised.
  try {
    if (loaded_algorithm().options.running_algorithm) {
      program_running(pacing);
    } else {
      program_classic(pacing);
    }
  } catch (...) {
    state.blocks.clear();
    throw;
  }
  state.blocks.clear();
  ProgrammingStatistics& statistics = programming_statistics();
  statistics.programming_time_us += get_time_microseconds() - start;
  statistics.bytes_programmed += bytes;
}

void process_object_file_data() {
  ProgrammingState& state = programming_state();
  state.error = false;
  reset_buffer_state();
  ObjectImage& image = object_image();
  image.rewind();
  write_status_text("Processing Object File Data ... ");
  std::uint32_t address = 0;
  std::span<const std::uint8_t> run;
  while (!state.error && !abort_request_flag(0) && image.next_run(address, run))
    feed_program_bytes(address, run);
  if (abort_request_flag(0)) state.error = true;
  write_status_text("        ");
  if (state.error) return;
  do_programming_of_buffered_data();
  write_status_text("        ");
}

}  // namespace kv::prog::program
