/*
 * Programs the module from the object data (kPM, kPR) or from values given as command arguments
 * (kPB, kPW). Both ways set the range and program_preserved in the shared programming state first,
 * because the feed reads them to decide which bytes to skip. Argument values are written and read
 * back one at a time, while image data goes through as a whole range and is judged by the state's
 * error flag.
 */
#include "kv/prog/program/program_commands.h"

#include <optional>
#include <string>

#include "command_stops.h"
#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/algo/argument_readers.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/command_language.h"
#include "kv/prog/command_table.h"
#include "kv/prog/program/erase_commands.h"
#include "kv/prog/program/program_pipeline.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_output.h"

namespace kv::prog::program {
namespace {

using algo::loaded_algorithm;

inline constexpr std::int32_t kNoImage = 5;
inline constexpr std::int32_t kStartNotInModule = 19;
inline constexpr std::int32_t kByteMismatch = 20;
inline constexpr std::int32_t kStartOdd = 22;
inline constexpr std::int32_t kWordMismatch = 23;

const algo::module_record& module() { return loaded_algorithm().module; }

// The value words of PB and PW: a word that is no number ends the list; one
// that does not fit is refused rather than cut.
std::optional<std::uint16_t> next_value(std::uint32_t limit) {
  const std::optional<std::uint32_t> value = algo::try_next_hex_argument();
  if (!value) return {};
  // With the byte limit 0xFF, an argument of 100 halts here; it is not programmed as 00.
  if (*value > limit) {
    write_status_line("Error converting hexadecimal command number (Bad command parameter).");
    internal_prog_halt(algo::kBadParameter);
  }
  return static_cast<std::uint16_t>(*value);
}

// Silences status output for the length of a scope, whichever way the scope is left. The
// destructor sets quiet to false and not to its earlier value, so these scopes must not be nested.
class QuietScope {
 public:
  QuietScope() { set_status_quiet(true); }
  ~QuietScope() { set_status_quiet(false); }
  QuietScope(const QuietScope&) = delete;
  QuietScope& operator=(const QuietScope&) = delete;
};

// One value through the whole pipeline, then read back.
bool program_value(std::uint32_t offset, std::uint16_t value, bool word) {
  ProgrammingState& state = programming_state();
  const algo::module_record& m = module();
  state.current_address = m.base_address + offset;
  // Has to follow the new current_address, which it copies into buffer_start.
  reset_buffer_state();
  state.range_low = state.current_address;
  // A window of four bytes, wide enough for the one or two bytes fed below; the feed drops what
  // lies outside it.
  state.range_high = state.current_address + 3;
  state.error = false;
  {
    QuietScope quiet;
    const auto low = static_cast<std::uint8_t>(value);
    const auto high = static_cast<std::uint8_t>(value >> 8);
    if (!word) {
      feed_program_byte(low);
    } else if (algo::target_is_big_endian()) {
      feed_program_byte(high);
      feed_program_byte(low);
    } else {
      feed_program_byte(low);
      feed_program_byte(high);
    }
    do_programming_of_buffered_data();
  }
  const std::uint32_t at = offset + m.module_start;
  // The result stays 16 bits wide for a byte too, so a read that yields more than 0xFF cannot
  // match by its low half.
  const std::uint16_t back = word ? algo::cached_read_word(at) : algo::getmem_prim(at);
  algo::module_read_steps().after_read();
  return !state.error && back == value;
}

void program_values(bool word) {
  ProgrammingState& state = programming_state();
  state.program_preserved = false;
  const algo::module_record& m = module();
  const auto start = static_cast<std::uint32_t>(algo::next_hex_argument());
  // Signed and 64 bits wide, so a start below the module turns negative instead of wrapping:
  // 0x0FFF with base 0x1000 gives -1 and is refused.
  const std::int64_t offset0 = static_cast<std::int64_t>(start) - m.base_address;
  if (offset0 < 0 || offset0 >= m.module_size)
    stop(with_bell("Start address does not point into module."), kStartNotInModule);
  // Alignment is judged by the offset in the module, not by the address itself.
  if (word && (offset0 & 1) != 0)
    stop(with_bell("Start address is not on an aligned word boundary."), kStartOdd);
  auto offset = static_cast<std::uint32_t>(offset0);
  const std::uint32_t width = word ? 2 : 1;
  for (std::optional<std::uint16_t> value = next_value(word ? 0xFFFF : 0xFF); value;
       value = next_value(word ? 0xFFFF : 0xFF)) {
    // The sum is 64 bits wide and cannot wrap. With a module size of 0x100, a word at offset 0xFF
    // would end at 0x101, so the command returns here; values already programmed stay in place.
    if (std::uint64_t{offset} + width > m.module_size) {
      write_status_line("");
      write_status_text(word ? "Warning - Programming address no longer in module."
                             : "Programming address no longer in module.");
      return;
    }
    if (!program_value(offset, *value, word)) {
      log_blank_line();
      stop(word ? "Error during last word programming." : "Error during last byte programming.",
           word ? kWordMismatch : kByteMismatch);
    }
    // Looked at after a value is written and compared, so a key press never leaves half a word.
    if (key_pressed()) {
      log_blank_line();
      return;
    }
    offset += width;
  }
}

}  // namespace

// Both bounds are user addresses and inclusive. Leaving program_preserved false makes the feed
// skip the preserved ranges.
void program_module_range(std::uint32_t low, std::uint32_t high) {
  ProgrammingState& state = programming_state();
  state.program_preserved = false;
  if (!object_data_present()) {
    state.error = true;
    set_current_command(kSS);
    stop(with_bell("Error - S record file is not selected."), kNoImage);
  }
  write_status_line("");
  write_status_text(loaded_algorithm().options.programming_also_does_verify ? "Programming and Verifying."
                                                                            : "Programming.");
  state.range_low = low;
  state.range_high = high;
  // Nothing is written into sectors the device protects or keeps from the debugger.
  const bool refused =
      device_has_flash_access_control() && (!collect_object_ranges() || !map_ranges_to_sectors());
  // The check collects ranges first because the sector mapping reads the list that the collection
  // fills. Either one sets the error flag when it fails, so a refused run ends in a halt below and
  // never reaches the last message.
  if (!refused) process_object_file_data();
  write_status_text(". ");
  // Tested before the error flag, so a cancelled run is reported as cancelled even if an error was
  // also recorded.
  if (abort_request_flag(0)) {
    write_status_text("Canceled by user.");
    internal_prog_halt(kAbortedByUserCode);
  }
  if (state.error) {
    write_status_text("Error during programming.");
    internal_prog_halt(kProgrammingFailed);
  }
  write_status_text("Programmed.");
}

void program_module_command() {
  // The upper bound is the last byte itself: base 0x8000 with size 0x1000 gives 0x8000 to 0x8FFF.
  const algo::module_record& m = module();
  program_module_range(m.base_address, m.base_address + m.module_size - 1);
}

void program_range_command() {
  // Two separate statements keep the reading order: the first argument is the start, the second
  // the end.
  const auto start = static_cast<std::uint32_t>(algo::next_hex_argument());
  const auto end = static_cast<std::uint32_t>(algo::next_hex_argument());
  check_start_in_module(start);
  check_end_in_module(start, end);
  program_module_range(start, end);
}

void program_bytes_command() { program_values(false); }
void program_words_command() { program_values(true); }

}  // namespace kv::prog::program
