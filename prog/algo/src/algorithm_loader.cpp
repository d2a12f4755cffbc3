/*
 * Carries out CM: it takes the file name, initialises the target, applies the file's header and
 * preparation script, loads the code into target RAM, compares it with the file and enables the
 * module. PICK_SETUP_FILE runs these steps in a fixed order, and they hand results on through
 * loaded_algorithm(). init_prg installs the options that LOAD_PRG reads, and LOAD_PRG records the
 * code section that verify_prg compares. Most failures end in internal_prog_halt, which does not
 * return. reload_algorithm repeats the sequence with the file name already known.
 */
#include "kv/prog/algo/algorithm_loader.h"

#include <string>

#include "kv/arm/arm_core_model.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/prog/algo/algorithm_file.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/code_loader.h"
#include "kv/prog/algo/header_reader.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/module_enable.h"
#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/algo/preparation_runner.h"
#include "kv/prog/arm/clock_measurement.h"
#include "kv/prog/arm/trim_state.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/command_language.h"
#include "kv/prog/command_table.h"
#include "kv/prog/flash_clock_divider.h"
#include "kv/prog/link/cable_helpers.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_output.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"
#include "kv/transport/pci_delays.h"
#include "kv/unit_state.h"

namespace kv::prog::algo {
namespace {

inline constexpr char kBell = 7;
inline constexpr std::uint32_t kChipResetMarker = 0xFFFFFFFF;
inline constexpr std::uint32_t kHostPreserveRanges = 7;

std::string file_kind() { return std::string(".") + std::string(kAlgorithmFamilyLetters) + "P"; }

SeamSlot<TargetClock> clock_slot;

// The default clock for clock_slot. Its nullopt makes init_prg return false, so with this clock
// only files whose options set no_timing_test get past initialisation.
class UnmeasuredClock final : public TargetClock {
 public:
  std::optional<std::uint32_t> measure_hz() override {
    debug_log("measure_target_clock : no clock measurement in this build");
    return std::nullopt;
  }
};

TargetClock& target_clock() {
  static UnmeasuredClock own;
  return clock_slot.in_use(own);
}

// The file name and an optional hexadecimal base address as its last word.
void take_command_line(LoadedAlgorithm& algorithm) {
  algorithm.cm_base_address_given = false;
  algorithm.cm_base_address = 0;
  const std::string_view line = command_line_buffer().view();
  // The first two characters are the command itself. "CM demo.x 8000" leaves "demo.x 8000", which
  // splits at the last blank into the file name "demo.x" and the base address 0x8000.
  const std::string text = trim_string(line.size() > 2 ? line.substr(2) : std::string_view{});
  algorithm.file_name = text;
  const std::size_t blank = text.find_last_of(' ');
  if (blank == std::string::npos || blank == 0) return;
  std::int32_t base = 0;
  // A last word that does not read as hexadecimal belongs to the file name, so names with blanks
  // work; algorithm.file_name already holds the whole text.
  if (!str_to_long("$" + trim_string(text.substr(blank + 1)), base)) return;
  algorithm.file_name = trim_string(text.substr(0, blank));
  // str_to_long delivers a signed number; the cast turns a negative one back into an address in
  // the upper half of the range.
  algorithm.cm_base_address = static_cast<std::uint32_t>(base);
  algorithm.cm_base_address_given = true;
}

// The selection has to be cleared first, because nothing after internal_prog_halt runs.
[[noreturn]] void unselect_and_halt(std::int32_t code) {
  loaded_algorithm().module.module_selected = false;
  internal_prog_halt(code);
}

// Overwrites core register 7 without restoring it, so call this only while its content does not
// matter.
bool register_holds(AlgorithmTarget& target, std::uint32_t pattern) {
  constexpr std::uint32_t kTestRegister = 7;
  target.write_register(kTestRegister, pattern);
  return target.read_register(kTestRegister) == pattern;
}

// The two patterns are complements: each bit is tested once as 1 and once as 0, so a bit stuck at
// either level fails one of the two passes.
void check_processor_access(AlgorithmTarget& target) {
  for (const auto& [pattern, text] :
       {std::pair{0xAAAAAAAAu, "Not able to access processor. Try a software reset."},
        std::pair{0x55555555u, "Not able to access processor. Try software reset."}}) {
    if (register_holds(target, pattern)) continue;
    set_current_command(kRE);
    write_status_text(std::string(text) + kBell + kBell);
    internal_prog_halt(kProcessorNotAccessible);
  }
}

void refuse_newer_version(const std::string& version) {
  write_status_line("Error loading algorithm. This algorithm requires ");
  write_status_line("      version " + version + " of the flash programmer.");
  write_status_line("      You are currently running version " + std::string(kEngineVersionText) + ".");
  set_current_command(kRE);
  unselect_and_halt(kLoadCheckFailed);
}

// Reads every header line into a fresh HeaderRead and leaves the target alone, since keywords that
// act on it are only collected in the script. The caller must check the error flag.
HeaderRead read_header(LoadedAlgorithm& algorithm, const std::vector<std::string>& lines) {
  HeaderRead read;
  read.keep_preserved = algorithm.keep_preserved;
  vesk_data_struct* host = interface_record();
  read.trimming_enabled = host != nullptr && host->do_trim != 0;
  if (algorithm.keep_preserved) {
    // init_prg later replaces the whole options record, so ranges and trim that are to survive a
    // reload must be carried into the new one here.
    read.options.preserve_ranges = std::move(algorithm.options.preserve_ranges);
    read.options.trim = algorithm.options.trim;
  } else {
    trim_settings() = TrimSettings{};
  }
  for (const std::string& line : lines) {
    // Taken before the line is read, so that only the first invalid line is written to the status;
    // the lines after it are still read.
    const bool reported = read.invalid_line.has_value();
    read_header_line(line, read);
    // Checked after each line, so a file that needs a newer engine is refused before its
    // preparation script can run.
    if (read.required_version) refuse_newer_version(*read.required_version);
    if (read.invalid_line && !reported) {
      write_status_line("");
      write_status_text("Invalid algorithm line : " + *read.invalid_line);
    }
  }
  return read;
}

// Adds the host's enabled ranges behind those from the file. The host's array must hold all seven
// entries, as disabled ones are skipped but still looked at.
void append_host_preserve_ranges(AlgorithmOptions& options) {
  vesk_data_struct* host = interface_record();
  if (host == nullptr || host->preserve_ranges == nullptr) return;
  for (std::uint32_t i = 0; i < kHostPreserveRanges; ++i) {
    const vesk_preserve_range_type& range = host->preserve_ranges[i];
    if (range.enabled == 0) continue;
    PreserveRange entry;
    entry.start = range.start;
    entry.end = range.end;
    options.preserve_ranges.push_back(std::move(entry));
  }
}

// The unit depends on the device: the two FTMR families get a flash clock divider, all others the
// frequency in whole kHz, so 8000000 Hz gives 8000.
std::uint32_t clock_value_from(std::uint32_t hz) {
  switch (kv::arm::arm_device_settings().unsecure_support) {
    case kv::arm::unsecure_Norvid_FTMRA:
      return flash_clock_divider_from_frequency(static_cast<std::int32_t>(hz), false);
    case kv::arm::unsecure_Norvid_FTMRE_RH:
      return flash_clock_divider_from_frequency(static_cast<std::int32_t>(hz), true);
    default:
      return hz / 1000;
  }
}

void invalid_file(const std::string& file_name) {
  write_status_text("Invalid programmer file : " + file_name + kBell + kBell);
  unselect_and_halt(kInvalidAlgorithmFile);
}

// The position in the file decides the slot: the first function gets kFirstUserSlot, the second
// the slot after it.
void define_user_functions(const UserFunctionRead& read) {
  for (std::size_t i = 0; i < read.count; ++i) {
    const user_function_record& function = read.functions[i];
    define_user_function(static_cast<std::uint16_t>(kFirstUserSlot + i), function.letters.view(),
                         function.name.view(), true);
  }
}

}  // namespace

LoadedAlgorithm& loaded_algorithm() {
  static UnitState<LoadedAlgorithm> s;
  return *s;
}

TargetClock* set_target_clock(TargetClock* clock) { return clock_slot.install(clock); }

// Returns false only when the clock could not be measured; the other failures halt. With the chip
// reset marker set it stops after the processor check, otherwise it goes on to read the header and
// run the preparation script.
bool init_prg() {
  LoadedAlgorithm& algorithm = loaded_algorithm();
  AlgorithmTarget& target = algorithm_target();
  write_status_line("");
  write_status_text("Initializing.");
  target.set_cable_idle();
  if (!target.enter_background_mode()) {
    write_status_text(std::string("Cannot enter background mode. Check connections.") + kBell + kBell);
    internal_prog_halt(kNoBackgroundMode);
  }
  check_processor_access(target);
  algorithm.reload = false;
  if (algorithm.algorithm_address_marker == kChipResetMarker) {
    write_status_text("Target has been RESET and is active.");
    // The marker counts for one call; the next one reads the algorithm file again.
    algorithm.algorithm_address_marker = 0;
    return true;
  }
  std::optional<std::vector<std::string>> lines = read_algorithm_lines(algorithm.file_name);
  if (!lines) internal_prog_halt(kAlgorithmFileMissing);
  set_page_size(kDefaultPageSize);
  mark_clock_measurement_stale();
  HeaderRead read = read_header(algorithm, *lines);
  if (read.error) invalid_file(algorithm.file_name);
  // On a reload that keeps the preserved state, the ranges carried over already include the
  // host's, and appending them again would double them.
  if (!algorithm.keep_preserved) {
    append_host_preserve_ranges(read.options);
    algorithm.partition_value = 0;
  }
  // Must come before the script runs: routine_timeout_ms() takes the limit for a SET_PC_AND_RUN=
  // run from these options.
  algorithm.options = std::move(read.options);
  // Without a code line the marker's value is used; it cannot be FFFFFFFF here, as that case has
  // returned above.
  algorithm.module.algorithm_address = read.algorithm_address.value_or(algorithm.algorithm_address_marker);
  // The whole header was read without a fault: only now may it act on the target.
  if (!run_preparation_script(read.script, algorithm.file_name)) invalid_file(algorithm.file_name);
  // A file with no_timing_test needs no clock, and clock_value is then not set here.
  if (!algorithm.options.no_timing_test) {
    std::optional<std::uint32_t> hz = target_clock().measure_hz();
    if (!hz) return false;
    algorithm.module.clock_value = clock_value_from(*hz);
  }
  write_status_text("Initialized.");
  return true;
}

// Reads the file again for its user functions and then has load_code write its code. init_prg must
// have run for the same file, because the section mask comes from the options. It returns true or
// halts.
bool LOAD_PRG(const std::string& file_name) {
  debug_log("LOAD_PRG(" + file_name + ")");
  std::optional<std::vector<std::string>> lines = read_algorithm_lines(file_name);
  if (!lines) {
    debug_log("IO_RESULT=2");
    write_status_line("Error opening file: " + file_name);
    internal_prog_halt(kFileOpenFailed);
  }
  debug_log("IO_RESULT=0");
  LoadedAlgorithm& algorithm = loaded_algorithm();
  // read_user_function_line adds to this record, so functions of the previous file must be cleared
  // first.
  algorithm.user_functions = UserFunctionRead{};
  int shown = 0;
  for (const std::string& line : *lines) {
    switch (read_user_function_line(line, algorithm.user_functions)) {
      case UserLine::invalid_user_function:
        write_status_line("");
        write_status_line(kInvalidUserFunctionText);
        break;
      case UserLine::other:
        // The first three lines that are not user-function lines are shown, whatever they contain.
        if (shown++ < 3) {
          write_status_line("");
          write_status_text(line);
        }
        break;
      case UserLine::user_function:
      case UserLine::flags:
        break;
    }
  }
  // Judged only after the loop, so every invalid line has been reported. With the flag set, no
  // command is defined and no code is written to the target.
  bool error = algorithm.user_functions.error;
  if (!error) {
    define_user_functions(algorithm.user_functions);
    build_command_menu();
    write_status_line("");
    write_status_text("Loading programming algorithm ... ");
    if (!algorithm.options.speed_shift_after_enable) kv::transport::restore_pci_delays();
    // No section is asked for, so with a mask the first code record chooses it; the result is kept
    // for verify_prg.
    CodeLoadResult loaded = load_code(file_name, algorithm.options.section_mask, std::nullopt);
    algorithm.current_section = loaded.section;
    error = !loaded.ok;
  }
  if (error) {
    log_blank_line();
    write_status_text("Error reading " + file_kind() + " file.");
    internal_prog_halt(kBadUserOrCodeLine);
  }
  return true;
}

// Compares only the section that LOAD_PRG recorded, since records of other sections were not
// written. It returns true or halts with the first differing address.
bool verify_prg() {
  LoadedAlgorithm& algorithm = loaded_algorithm();
  std::optional<std::uint32_t> difference =
      first_code_difference(algorithm.file_name, algorithm.options.section_mask, algorithm.current_section);
  if (!difference) return true;
  write_status_line("Error loading " + file_kind() + " file : " + algorithm.file_name + " at address " +
                    std::string(hex_long(*difference).view()));
  internal_prog_halt(kLoadCheckFailed);
}

// A false result does not stop the load: PICK_SETUP_FILE only warns and shows the CRC.
bool test_crc(std::uint16_t& crc) { return file_crc16(crc, loaded_algorithm().file_name); }

void PICK_SETUP_FILE() {
  debug_log("PICK_SETUP_FILE - START");
  LoadedAlgorithm& algorithm = loaded_algorithm();
  reset_command_table();
  // Cleared before anything can fail, so an aborted CM does not leave the previous module
  // selected.
  algorithm.module = module_record{};
  // The flag serves one pass; on a reload the file name and base address of the last CM stay in
  // force.
  if (algorithm.reload) {
    algorithm.reload = false;
  } else {
    take_command_line(algorithm);
  }
  debug_log("PRG_FILE_NAME is " + algorithm.file_name);
  if (!valid_file_exists(algorithm.file_name)) {
    write_status_line("");
    write_status_text(file_kind() + " file does not exist." + kBell);
    internal_prog_halt(kAlgorithmFileMissing);
  }
  debug_log("About to call init_prg");
  const std::int64_t started = get_time_microseconds();
  const bool initialised = init_prg();
  // The time covers all of init_prg, including the preparation script and the clock measurement. A
  // halt inside it leaves both time fields unchanged.
  algorithm.last_keyword_read_us = get_time_microseconds() - started;
  algorithm.total_keyword_read_us += algorithm.last_keyword_read_us;
  if (!initialised) {
    algorithm.module.module_selected = false;
    set_command_active(kCM, false);
    set_command_active(kSS, false);
    build_command_menu();
    debug_log("Device did not initialize. Halt(13).");
    write_status_line("Device did not initialize.");
    internal_prog_halt(kDeviceDidNotInitialise);
  }
  debug_log("About to call load_prg");
  LOAD_PRG(algorithm.file_name);
  debug_log("About to call verify_prg");
  // Comes before enable_module, so a RAM copy that differs from the file halts the command before
  // the algorithm can be started.
  verify_prg();
  debug_log("About to call test_crc");
  std::uint16_t crc = 0;
  if (!test_crc(crc)) {
    write_status_line("");
    write_status_text("WARNING - Selected " + file_kind() + " file has been modified. CRC16 = $" +
                      std::string(hex_word(crc).view()) + kBell);
  }
  enable_module();
}

// Runs the whole CM sequence again with status output quiet, apart from the opening text and the
// final "done.", which appears only on success.
void reload_algorithm() {
  write_status_line("");
  write_status_text("Reloading programming algorithm ... ");
  // The earlier setting is put back on both ways out, so a caller that was already quiet stays
  // quiet and an exception does not leave the output muted.
  const bool quiet = status_quiet();
  set_status_quiet(true);
  LoadedAlgorithm& algorithm = loaded_algorithm();
  algorithm.reload = true;
  try {
    PICK_SETUP_FILE();
  } catch (...) {
    set_status_quiet(quiet);
    throw;
  }
  set_status_quiet(quiet);
  write_status_text("done.");
}

}  // namespace kv::prog::algo
