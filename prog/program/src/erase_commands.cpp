/*
 * Carries out the blank check and erase commands, either through an algorithm that stays running
 * on the target and takes numbered commands, or by starting one classic routine at a time and
 * reading its registers. run_erase_command picks the handler, which reads and checks its
 * arguments, runs the work and reports on the status line. Erase handlers bracket the work with
 * preserve_before_erase and reprogram_preserved, in that order, so that preserved ranges survive.
 * The result of a blank check travels through the shared EraseState rather than a return value.
 * Failures end the command through stop or internal_prog_halt, which do not return.
 */
#include "kv/prog/program/erase_commands.h"

#include "command_stops.h"

#include <algorithm>
#include <string>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/device_reset.h"
#include "kv/command_exception.h"
#include "kv/kstring.h"
#include "kv/kvdialogs.h"
#include "kv/prog/algo/algorithm_loader.h"
#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/argument_readers.h"
#include "kv/prog/algo/flash_block_lists.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/arm/target_operations.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/command_language.h"
#include "kv/prog/command_table.h"
#include "kv/prog/program/program_pipeline.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_output.h"
#include "kv/trace_log.h"

namespace kv::prog::program {
namespace {

using algo::AlgorithmResponse;
using algo::CommandOutcome;
using algo::loaded_algorithm;
using algo::LoadedAlgorithm;

// Codes handed to stop or internal_prog_halt. The two parity codes are shared by word erase and
// range erase: 28 is for the start address and 29 for the end address.
inline constexpr std::int32_t kWordNotErased = 25;
inline constexpr std::int32_t kNoByteCheck = 26;
inline constexpr std::int32_t kByteNotErased = 27;
inline constexpr std::int32_t kStartParity = 28;
inline constexpr std::int32_t kEndParity = 29;
// Register use of the classic routines: the address and length go in here, and the same two
// registers carry the failing address and the result back.
inline constexpr std::uint32_t kAddressRegister = 1;
inline constexpr std::uint32_t kLengthRegister = 2;
inline constexpr std::uint32_t kPartitionRegister = 6;

// State shared by the blank checks and the commands built on them.
struct EraseState {
  // Outcome of the last blank check. blank_check clears it first and sets it only after the target
  // has reported success.
  bool blank = false;
  // While set, report_not_erased returns after its message instead of halting, so that the caller
  // can go on to erase.
  bool en_quiet = false;
};

EraseState& erase_state() {
  static EraseState own;
  return own;
}

const algo::module_record& module() { return loaded_algorithm().module; }
bool running() { return loaded_algorithm().options.running_algorithm; }

[[noreturn]] void cancelled() { stop("Canceled by user.", kAbortedByUserCode); }

// The module is no longer trusted: it must be chosen again.
[[noreturn]] void drop_module(std::string_view text, std::int32_t code) {
  // The order matters: internal_prog_halt does not return, so the selection has to be cleared and
  // the command table reset before it.
  write_status_line("");
  write_status_text(with_bell(text));
  loaded_algorithm().module.module_selected = false;
  debug_log(text);
  reset_command_table();
  internal_prog_halt(code);
}

// An erase is given the longer of the two limits, so a short erase limit cannot undercut the
// general one: 500000 and 2000000 give 2000000.
std::uint32_t erase_timeout_us() {
  const algo::AlgorithmOptions& o = loaded_algorithm().options;
  return std::max(o.erase_timeout_us, o.running_timeout_us);
}

std::string hex(std::uint32_t value) { return std::string(hex_long(value).view()); }

// A running command awaited: a time-out ends the line with 72, a cancel with 1.
CommandOutcome run_awaited(std::int32_t command, std::uint32_t first, std::uint32_t second,
                           std::uint32_t timeout_us, std::string_view timed_out_text,
                           std::string_view operation, AlgorithmResponse& response) {
  // Parameters that are not set below stay zero. The meaning of the second one depends on the
  // command: a length for blank check and module erase, an end address for range erase.
  algo::CommandParameters p{};
  p[0] = static_cast<std::int32_t>(first);
  p[1] = static_cast<std::int32_t>(second);
  const CommandOutcome outcome = algo::algorithm_runner().run(command, p, timeout_us, response);
  // Callers test only for completed or failed, so a time-out and a cancel have to end the command
  // here.
  if (outcome == CommandOutcome::timed_out) algo::running_command_timed_out(timed_out_text, operation);
  if (outcome == CommandOutcome::cancelled) cancelled();
  return outcome;
}

// Address checks ------------------------------------------------------------

enum class RangeKind { blank_check, erase_bytes, erase_words, erase_range };

// Index of the address range holding an offset from the module's base address, with both ends
// inclusive, or -1 if none does. An algorithm without a range list counts as one single range,
// index 0.
std::int32_t range_of(std::uint32_t offset) {
  const auto& ranges = loaded_algorithm().options.address_ranges;
  if (ranges.empty()) return 0;
  for (std::size_t i = 0; i < ranges.size(); ++i)
    if (offset >= ranges[i].start && offset <= ranges[i].end) return static_cast<std::int32_t>(i);
  return -1;
}

// Stops the command unless s to e, given as user addresses, suits the kind of operation. Start
// checks come before the matching end checks, so if both are wrong the start is what gets
// reported.
void check_range(std::uint32_t s, std::uint32_t e, RangeKind kind) {
  const algo::module_record& m = module();
  check_start_in_module(s);
  // Parity is compared with that of the base address, not with zero: with a base of $1000, a start
  // of $1001 stops with 28.
  if (kind == RangeKind::erase_range && (s & 1u) != (m.base_address & 1u))
    stop(with_bell("Erase starting address must be even."), kStartParity);
  if (kind == RangeKind::erase_words && ((s - m.base_address) & 1u) != 0)
    stop(with_bell("Word erase starting address must be even."), kStartParity);
  check_end_in_module(s, e);
  if (kind == RangeKind::erase_range && (e & 1u) != (m.base_address & 1u))
    stop(with_bell("Erase ending address must be even."), kEndParity);
  if (kind == RangeKind::erase_words && ((e - m.base_address) & 1u) != 0)
    stop(with_bell("Word erase ending address must be even."), kEndParity);
  // A blank check needs no more than a start and end inside the module; it may span several
  // address ranges.
  if (kind == RangeKind::blank_check) return;
  const std::int32_t first = range_of(s - m.base_address);
  const std::int32_t last = range_of(e - m.base_address);
  if (first < 0) stop(with_bell("Address range not in module."), kStartOutside);
  if (last < 0) stop(with_bell("Address range not in module."), kEndOutside);
  // Both ends can be valid and still have a gap between them. With ranges 0-3FF and 800-BFF,
  // offsets 100 and 900 give indexes 0 and 1, and the erase is refused.
  if (first != last) stop(with_bell("Erase range is not contiguous memory."), kEndOutside);
}

// Blank check -------------------------------------------------------------

void report_not_erased(std::uint32_t failing, bool words) {
  const algo::module_record& m = module();
  const std::string where = hex(algo::user_address(m, failing));
  write_status_line("");
  if (words) {
    write_status_text("Module word not erased at address $" + where + " word is $" +
                      std::string(hex_word(algo::cached_read_word(failing)).view()) + ".");
  } else {
    write_status_text("Module byte not erased at address $" + where + " byte is $" +
                      std::string(hex_byte(static_cast<std::uint8_t>(algo::getmem_prim(failing))).view()) +
                      ".");
  }
  if (!erase_state().en_quiet) internal_prog_halt(words ? kWordNotErased : kByteNotErased);
}

[[noreturn]] void no_byte_check() {
  write_status_line("");
  write_status_line("Selected ." + std::string(kAlgorithmFamilyLetters) +
                    "P file does not implement byte checking.");
  internal_prog_halt(kNoByteCheck);
}

void blank_check_running(std::uint32_t start, std::uint32_t length) {
  // The word check is used only if both start and length are even. Start 100 with length 11 hex
  // falls back to the byte check, and if the algorithm does not list that one the command halts
  // with 26.
  const bool words =
      algo::command_listed(algo::kBlankCheckWordsCommand) && (start % 2 == 0) && (length % 2 == 0);
  if (!words && !algo::command_listed(algo::kBlankCheckBytesCommand)) no_byte_check();
  log_blank_line();
  write_status_text("Blank Checking ... ");
  AlgorithmResponse response;
  const CommandOutcome outcome =
      run_awaited(words ? algo::kBlankCheckWordsCommand : algo::kBlankCheckBytesCommand, start, length,
                  loaded_algorithm().options.running_timeout_us, "Error! Blank Check timed out!",
                  "Blank Check", response);
  if (outcome == CommandOutcome::completed) {
    erase_state().blank = true;
    write_status_text("Erased.");
    return;
  }
  // The failure command runs before the report, because the report may halt and does not come
  // back.
  algo::run_failure_command();
  // The algorithm answers with the address just past the failing unit, so one unit is taken off: a
  // word result of 1002 hex means the word at 1000.
  report_not_erased(static_cast<std::uint32_t>(response.result1) - (words ? 2 : 1), words);
}

// Starts a classic routine without waiting for it; classic_routine_succeeded must follow to
// collect the result. The section is loaded first because that yields the entry address to run
// from.
void run_classic_routine(std::uint32_t routine, std::uint32_t start, std::uint32_t length) {
  algo::AlgorithmTarget& target = algo::algorithm_target();
  const std::uint32_t entry = algo::load_routine_section(routine);
  // A stack pointer of zero means the module sets none, and the register is left as it is.
  if (module().stack_pointer != 0) target.write_register(algo::kStackPointer, module().stack_pointer);
  target.write_register(kLengthRegister, length);
  target.write_register(kAddressRegister, start);
  target.run_from(entry);
}

// A routine that does not halt in time has not done its work.
bool classic_routine_succeeded(std::uint32_t timeout_ms) {
  algo::AlgorithmTarget& target = algo::algorithm_target();
  if (!target.wait_for_halt(timeout_ms)) {
    // The wait can also end early because of a key press. That is a cancel by the user and ends
    // the command instead of counting as a failure.
    if (key_pressed()) cancelled();
    return false;
  }
  // The length register doubles as the result: the routine leaves zero there on success.
  return target.read_register(kLengthRegister) == 0;
}

void blank_check_classic(std::uint32_t start, std::uint32_t length) {
  const algo::module_record& m = module();
  // A zero entry means the module has no such routine. Words are preferred when the alignment
  // allows it, by the same rule as for a running algorithm.
  const bool words = m.entry(algo::kBlankWordEntry) != 0 && start % 2 == 0 && length % 2 == 0;
  if (!words && m.entry(algo::kBlankByteEntry) == 0) no_byte_check();
  log_blank_line();
  write_status_text("Blank Checking ... ");
  run_classic_routine(m.entry(words ? algo::kBlankWordEntry : algo::kBlankByteEntry), start, length);
  if (classic_routine_succeeded(algo::routine_timeout_ms())) {
    erase_state().blank = true;
    write_status_text("Erased.");
    return;
  }
  // The address register has already moved past the failing unit. It is read before the report,
  // whose memory reads could disturb the target's registers.
  const std::uint32_t failing = algo::algorithm_target().read_register(kAddressRegister) - (words ? 2 : 1);
  // The report must show what the flash holds now, not a page buffered earlier.
  algo::invalidate_page_buffer();
  report_not_erased(failing, words);
  algo::module_read_steps().after_read();
}

void blank_check(std::uint32_t start, std::uint32_t length) {
  // Cleared up front so that a failure in quiet mode, which returns normally, leaves the flag
  // false.
  erase_state().blank = false;
  if (running()) {
    blank_check_running(start, length);
  } else {
    blank_check_classic(start, length);
  }
}

bool inaccessible(std::uint32_t module_address) {
  for (const algo::FlashBlock& block : algo::inaccessible_blocks())
    if (module_address >= block.start && module_address <= block.end) return true;
  return false;
}

// low .. high - 1 in runs around the blocks the debugger may not read.
void blank_check_blocks(std::uint32_t low, std::uint32_t high) {
  std::vector<algo::FlashBlock> runs;
  // Start of the run being gathered, or -1 for none. The wider signed type keeps -1 apart from
  // every 32-bit address.
  std::int64_t open = -1;
  for (std::uint64_t a = low; a < high; ++a) {
    const bool blocked = inaccessible(static_cast<std::uint32_t>(a));
    if (!blocked && open < 0) open = static_cast<std::int64_t>(a);
    if (blocked && open >= 0) {
      runs.push_back({0, static_cast<std::uint32_t>(open), static_cast<std::uint32_t>(a - 1)});
      open = -1;
    }
  }
  // A run that reaches the end of the area has no blocked address after it to close it.
  if (open >= 0) runs.push_back({0, static_cast<std::uint32_t>(open), high - 1});
  if (runs.empty()) return;
  log_blank_line();
  write_status_text("Blank Check blocks ... ");
  log_blank_line();
  for (const algo::FlashBlock& run : runs)
    write_status_line("   block " + hex(run.start) + "-" + hex(run.end));
  erase_state().blank = true;
  for (const algo::FlashBlock& run : runs) {
    // In quiet mode a failed run returns instead of halting. Going on would let a later blank run
    // set the flag again and hide the failure.
    if (!erase_state().blank) break;
    blank_check(run.start, run.end - run.start + 1);
  }
}

void blank_check_module() {
  const algo::module_record& m = module();
  // The module is split into runs only when a running algorithm does the check and the device has
  // access control; otherwise it is checked as one piece.
  if (running() && device_has_flash_access_control()) {
    blank_check_blocks(m.module_start, m.module_start + m.module_size);
  } else {
    blank_check(m.module_start, m.module_size);
  }
}

void blank_check_range_command() {
  const algo::module_record& m = module();
  const auto s = static_cast<std::uint32_t>(algo::next_hex_argument());
  const auto e = static_cast<std::uint32_t>(algo::next_hex_argument());
  check_range(s, e, RangeKind::blank_check);
  if (running() && device_has_flash_access_control()) {
    // The end typed by the user is inclusive, while blank_check_blocks expects one past it.
    blank_check_blocks(algo::module_address(m, s), algo::module_address(m, e) + 1);
  } else {
    blank_check(algo::module_address(m, s), e - s + 1);
  }
}

// Erase -------------------------------------------------------------------

// A failed reload must not lose the preserved data it was to write back.
void reload_keeping_preserved() {
  try {
    algo::reload_algorithm();
  } catch (const CommandException&) {
    if (preserved_data_pending()) {
      write_status_line("");
      write_status_text("Preserved data is kept: it is re-programmed after the next CM.");
    }
    // The error still ends the command; only the message about the waiting data is added.
    throw;
  }
  log_blank_line();
}

// Asks only if at least one inaccessible block is of the access-controlled kind; otherwise the
// erase goes ahead without a question.
bool confirm_fac_erase() {
  const auto& blocks = algo::inaccessible_blocks();
  const bool controlled = std::any_of(blocks.begin(), blocks.end(), [](const algo::FlashBlock& b) {
    return b.kind == algo::kFlashAccessControlled;
  });
  if (!controlled) return true;
  // Without a live user this never answers yes.
  return hostlink::KVMessageDlgDestructive(
             true,
             "WARNING: All information on this device will be erased. This includes any pre-programmed "
             "libraries "
             "that may have been stored in a Flash Access Controlled (FAC) region (such as a motor control "
             "library)!",
             hostlink::mtConfirmation, {hostlink::mbYes, hostlink::mbNo}, 0) == hostlink::mrYes;
}

// Erases the whole device with the reset line held low, then reloads the algorithm, since the
// reset has ended whatever was running on the target.
void mass_erase_module() {
  arm::arm_drive_reset(arm::all_resets, arm::reset_low);
  bool erased = false;
  try {
    erased = mass_erase_unsecure();
  } catch (...) {
    // The reset line must be released on the error path too, or the target would be left held in
    // reset.
    arm::arm_drive_reset(arm::all_resets, arm::reset_high);
    throw;
  }
  arm::arm_drive_reset(arm::all_resets, arm::reset_high);
  if (!erased) {
    write_status_text(with_bell("Module could not be erased."));
    internal_prog_halt(kEraseFailed);
  }
  write_status_text("Module has been erased.");
  reload_keeping_preserved();
}

void mass_erase_confirmed() {
  if (!confirm_fac_erase()) {
    write_status_text("Erase cancelled by user.");
    internal_prog_halt(kAbortedByUserCode);
  }
  mass_erase_module();
}

void erase_running(std::uint32_t start, std::uint32_t length) {
  write_status_line("");
  write_status_text("Erasing.");
  LoadedAlgorithm& a = loaded_algorithm();
  if (a.options.do_mass_erase_and_reset) {
    // The partition value is fetched before the mass erase, because the reset and reload that
    // follow replace what the algorithm left on the target. Here it comes from the second result
    // of its last response.
    if (a.options.preserve_partition) {
      AlgorithmResponse last;
      algo::read_algorithm_response(a.module.buffer_address, last);
      a.partition_value = static_cast<std::uint32_t>(last.result2);
    }
    mass_erase_confirmed();
    // mass_erase_module has already printed the result and reloaded the algorithm, so nothing is
    // left to run here.
    return;
  }
  if (!algo::command_listed(algo::kEraseModuleCommand))
    stop(with_bell("Module could not be erased."), kEraseFailed);
  AlgorithmResponse response;
  if (run_awaited(algo::kEraseModuleCommand, start, length, erase_timeout_us(),
                  "Error! Erase Module timed out!", "Erase Module", response) == CommandOutcome::failed) {
    // Order matters: drop_module halts, so the algorithm's failure command has to run before it.
    algo::run_failure_command();
    drop_module("Module could not be erased.", kEraseFailed);
  }
  write_status_text("Module has been erased.");
}

void erase_classic(std::uint32_t routine, std::uint32_t start, std::uint32_t length) {
  LoadedAlgorithm& a = loaded_algorithm();
  write_status_line("");
  write_status_text("Erasing.");
  if (a.options.do_mass_erase_and_reset) {
    // A classic algorithm keeps the partition value in a register, which the reset would not
    // preserve, so it is read first.
    if (a.options.preserve_partition)
      a.partition_value = algo::algorithm_target().read_register(kPartitionRegister);
    mass_erase_confirmed();
    return;
  }
  // A zero entry means that the module has no routine for this kind of erase.
  if (routine == 0) stop(with_bell("Module could not be erased."), kEraseFailed);
  run_classic_routine(routine, start, length);
  // The limit is kept in microseconds but the wait takes milliseconds: 2500000 becomes 2500.
  if (!classic_routine_succeeded(erase_timeout_us() / 1000))
    stop(with_bell("Module could not be erased."), kEraseFailed);
  write_status_text("Module has been erased.");
}

// Start is a module address and length is in bytes. The routine matters only to a classic
// algorithm; a running one is given the start and length with its own command.
void erase_module(std::uint32_t routine, std::uint32_t start, std::uint32_t length) {
  if (running()) {
    erase_running(start, length);
  } else {
    erase_classic(routine, start, length);
  }
  if (loaded_algorithm().options.always_reset_on_erase) reload_keeping_preserved();
}

// The second parameter is the inclusive end of the sector, not a length as in erase_running.
void erase_range(const algo::FlashBlock& sector) {
  AlgorithmResponse response;
  if (run_awaited(algo::kEraseRangeCommand, sector.start, sector.end, erase_timeout_us(),
                  "Error! Erase Range timed out!", "Erase Range", response) == CommandOutcome::failed) {
    algo::run_failure_command();
    drop_module("Range could not be erased.", kEraseFailed);
  }
  log_blank_line();
  write_status_line(" Range " + hex(sector.start) + "-" + hex(sector.end));
}

void erase_listed_ranges() {
  // The mapping must come first, as the sector list read next is what the loop erases.
  map_ranges_to_sectors();
  const algo::FlashBlockList sectors = algo::sector_erase_list();
  if (sectors.empty()) stop("ERROR: No ranges to erase", kEndOutside);
  write_status_line("");
  write_status_text("Erasing.");
  for (const algo::FlashBlock& sector : sectors) erase_range(sector);
  write_status_line("Erased successfully.");
}

std::uint32_t erase_module_routine() { return module().entry(algo::kEraseModuleEntry); }

// If the erase stops, reprogram_preserved is not reached and the saved data stays pending for a
// later attempt.
void erase_whole_module() {
  preserve_before_erase(true);
  erase_module(erase_module_routine(), module().module_start, module().module_size);
  reprogram_preserved();
}

// Keeps quiet mode on for one scope. The destructor ends it even if the check is left by an
// exception.
class QuietBlankCheck {
 public:
  QuietBlankCheck() { erase_state().en_quiet = true; }
  ~QuietBlankCheck() { erase_state().en_quiet = false; }
  QuietBlankCheck(const QuietBlankCheck&) = delete;
  QuietBlankCheck& operator=(const QuietBlankCheck&) = delete;
};

void erase_if_not_blank() {
  {
    // The inner scope ends quiet mode before the erase begins; the outcome is then read from the
    // shared flag.
    QuietBlankCheck quiet;
    blank_check_module();
  }
  if (!erase_state().blank) erase_whole_module();
}

void erase_bytes_or_words(bool words) {
  const algo::module_record& m = module();
  const auto s = static_cast<std::uint32_t>(algo::next_hex_argument());
  const auto e = static_cast<std::uint32_t>(algo::next_hex_argument());
  check_range(s, e, words ? RangeKind::erase_words : RangeKind::erase_bytes);
  preserve_before_erase(false);
  erase_module(m.entry(words ? algo::kEraseWordsEntry : algo::kEraseBytesEntry), algo::module_address(m, s),
               e - s + (words ? 2 : 1));
  reprogram_preserved();
}

void erase_range_command() {
  preserve_before_erase(true);
  const auto s = static_cast<std::uint32_t>(algo::next_hex_argument());
  const auto e = static_cast<std::uint32_t>(algo::next_hex_argument());
  check_range(s, e, RangeKind::erase_range);
  // The assignment replaces ranges left by an earlier command, so that only this one is mapped and
  // erased.
  algo::erase_ranges().assign({{0, s, e}});
  erase_listed_ranges();
  reprogram_preserved();
}

void erase_object_ranges() {
  preserve_before_erase(true);
  // Without any object ranges nothing is erased, but the preserve step is still closed by the call
  // below.
  if (collect_object_ranges()) erase_listed_ranges();
  reprogram_preserved();
}

}  // namespace

bool device_has_flash_access_control() {
  return arm::arm_device_settings().memory_protection == arm::memory_protection_Norvid_FAC;
}

bool run_erase_command(std::uint16_t command) {
  // Each command starts out loud; only erase_if_not_blank turns quiet mode on, for its own check.
  erase_state().en_quiet = false;
  switch (command) {
    case kBM:
      blank_check_module();
      return true;
    case kBR:
      blank_check_range_command();
      return true;
    case kEB:
      erase_bytes_or_words(false);
      return true;
    case kEW:
      erase_bytes_or_words(true);
      return true;
    case kEM:
      erase_whole_module();
      return true;
    case kEN:
      erase_if_not_blank();
      return true;
    case kER:
      erase_range_command();
      return true;
    case kEO:
      erase_object_ranges();
      return true;
    default:
      // False tells the caller that the command does not belong to this group; nothing has been
      // run.
      return false;
  }
}

}  // namespace kv::prog::program
