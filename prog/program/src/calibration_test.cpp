/*
 * Lets the programmed application run and serves the requests it makes. The application halts with
 * a marker in one register and a mailbox address in another; the host then moves it past its
 * breakpoint, resumes it and polls the mailbox, answering requests until it halts again. A halt
 * whose request register reads zero ends the test with success, and the other outcomes go to
 * test_failed. After a success the algorithm is loaded again.
 */
#include <span>

#include "kv/arm/arm_core_model.h"
#include "kv/prog/algo/algorithm_loader.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/arm/algorithm_target.h"
#include "kv/prog/arm/debug_entry.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/command_table.h"
#include "kv/prog/program/calibration_test.h"
#include "kv/prog/program/program_pipeline.h"
#include "kv/prog/status_output.h"
#include "kv/time_base.h"

namespace kv::prog::program {
namespace {

inline constexpr std::uint32_t kSettleMs = 2000;
inline constexpr std::uint32_t kMailboxRegister = 0;
inline constexpr std::uint32_t kRequestRegister = 2;
inline constexpr std::uint32_t kStatusRegister = 16;
inline constexpr std::uint32_t kThumbStateBit = 1u << 5;

[[noreturn]] void test_failed(std::int32_t code) {
  programming_state().error = true;
  if (code == kCalibrationTestFailed) restore_default_commands();
  write_status_line("");
  write_status_text("Error during Calibration Test.");
  internal_prog_halt(code);
}

// The application's breakpoint instruction: 2 bytes in Thumb state, 4 in A32.
std::uint32_t breakpoint_size() {
  if (kv::arm::is_cortex_m_type(kv::arm::current_core_settings().core_type)) return 2;
  std::uint32_t status = 0;
  target::read_register(kStatusRegister, status);
  return (status & kThumbStateBit) != 0 ? 2 : 4;
}

std::uint32_t word_at(const std::uint8_t* bytes) {
  // Little-endian: bytes 78 56 34 12 give 0x12345678. The top byte is widened to unsigned first so
  // that the shift cannot reach an int's sign bit.
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t{bytes[3]} << 24;
}

void serve_once(std::uint32_t mailbox) {
  std::array<std::uint8_t, kMailboxWords * 4> bytes{};
  if (!target::read_block(mailbox, bytes)) return;
  MailboxWords words{};
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = word_at(&bytes[4 * i]);
  // Word 0 is the request flag: zero means nothing is waiting. After a failed read, as after this,
  // the next poll tries again.
  if (words[0] == 0) return;
  serve_test_run_request(words);
  for (std::size_t i = 1; i < words.size(); ++i)
    for (std::size_t b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
  // Results first: word 0 = 0 tells the application they are there.
  target::write_block(mailbox + 4, std::span<const std::uint8_t>(bytes).subspan(4));
  target::write_long(mailbox, 0);
}

// Serves requests while the application runs; false when the user aborted.
bool serve_until_halt(std::uint32_t mailbox) {
  while (!target::is_halted()) {
    if (key_pressed()) return false;
    serve_once(mailbox);
    clock().idle(0);
  }
  return true;
}

}  // namespace

void run_calibration_test() {
  log_blank_line();
  write_status_text("Running programmed application ... ");
  log_blank_line();
  set_status_quiet(true);
  if (!force_background_mode_on_core()) {
    // Quiet has to end before test_failed writes its message.
    set_status_quiet(false);
    test_failed(kCalibrationTestNotStarted);
  }
  target::resume();
  set_status_quiet(false);
  WAIT_FOR_FREEZE_OR_KEY_DELAY(kSettleMs);
  bool aborted = key_pressed();
  std::uint32_t request = 0;
  bool read = true;
  while (!aborted && (read = target::read_register(kRequestRegister, request)) && request == kServiceMarker) {
    std::uint32_t mailbox = 0;
    std::uint32_t pc = 0;
    target::read_register(kMailboxRegister, mailbox);
    target::read_register(algo::kProgramCounter, pc);
    // Without this the application would halt again on the same breakpoint; in Thumb state a halt
    // at 0x1000 resumes at 0x1002.
    target::write_register(algo::kProgramCounter, pc + breakpoint_size());
    target::resume();
    aborted = !serve_until_halt(mailbox);
    if (!aborted) WAIT_FOR_FREEZE_OR_KEY_DELAY(kSettleMs);
  }
  if (aborted || !read || request != 0) test_failed(kCalibrationTestFailed);
  write_status_text("done.");
  // The application ran in the algorithm's place, so later commands need the algorithm loaded
  // again.
  algo::reload_algorithm();
  log_blank_line();
}

}  // namespace kv::prog::program
