/*
 * Makes a loaded programming algorithm ready for use on the target and fills the shared module
 * record. enable_module takes one of two paths: a running algorithm is started once and then
 * driven by commands, while a classic one has a table of routine addresses that is read here and
 * decides which user commands are active. Both then take the base address and a default blocking
 * mask. A module that cannot be enabled is deselected, the command table is reset and the session
 * halts.
 */
#include "kv/prog/algo/module_enable.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kv/arm/arm_core_model.h"
#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/prog/algo/algorithm_loader.h"
#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/code_loader.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/arm/target_operations.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/command_handlers.h"
#include "kv/prog/command_language.h"
#include "kv/prog/command_table.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_output.h"
#include "kv/prog/table_key_search.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"

namespace kv::prog::algo {
namespace {

inline constexpr char kBell = 7;
inline constexpr std::int32_t kEnableTimedOut = 72;
inline constexpr std::uint32_t kMailboxStatusOffset = 16;
// Must not be 0, because wait_for_buffers_ready waits for the target to replace it with 0.
inline constexpr std::uint32_t kBuffersNotReady = 0x00FF0000;
inline constexpr std::uint32_t kStartDelayMs = 20;
inline constexpr std::int32_t kEnableCommand = 1;
inline constexpr std::int32_t kClockAndPartitionCommand = 14;
inline constexpr std::array<std::int32_t, 3> kStructureQueries = {31, 32, 33};
inline constexpr std::uint32_t kClockRegister = 0;
inline constexpr std::uint32_t kPartitionFlagRegister = 1;
inline constexpr std::uint32_t kPartitionValueRegister = 6;
inline constexpr std::uint32_t kResultRegister = 2;
inline constexpr std::array<std::uint8_t, 20> kBufferProbePattern = {0xFF, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x04,
                                                                     0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                                                                     0x0C, 0x0D, 0x0E, 0x0F, 0xFF, 0xFF};

std::string file_kind() { return std::string(".") + std::string(kAlgorithmFamilyLetters) + "P"; }

SeamSlot<RunningAlgorithmCommands> runner_slot;

LoadedAlgorithm& algorithm() { return loaded_algorithm(); }

// The module is refused: nothing of it stays selected.
[[noreturn]] void refuse_module(std::string_view text, std::int32_t code) {
  algorithm().module.module_selected = false;
  write_status_line("");
  write_status_text(std::string(text) + algorithm().file_name + kBell);
  reset_command_table();
  internal_prog_halt(code);
}

// Writes to the log only; the callers have told the user what went wrong before they come here.
[[noreturn]] void fail_enable(std::int32_t code, std::string_view log) {
  algorithm().module.module_selected = false;
  debug_log(log);
  reset_command_table();
  internal_prog_halt(code);
}

// True only if the algorithm supports preserving the partition, the session keeps preserved data,
// and one of two settings is on. Both settings count as off when they are absent.
bool partition_passed() {
  const LoadedAlgorithm& a = algorithm();
  if (!a.options.preserve_partition || !a.keep_preserved) return false;
  const std::string_view file = kv::transport::settings_file_name().view();
  return GET_INI_BOOLEAN(file, "KVDEBUG", "DO_PRESERVE_PARTITIONING", false) ||
         GET_INI_BOOLEAN(file, "KVDEBUG", "DO_PARTITIONING", false);
}

void apply_page_read_rules() {
  const LoadedAlgorithm& a = algorithm();
  // Starts from a copy of the rules in force, so a field not assigned below, such as
  // fixed_read_address, keeps its value.
  PageReadRules rules = page_read_rules();
  rules.ranges = a.options.address_ranges;
  rules.module_start = a.module.module_start;
  rules.module_size = a.module.module_size;
  rules.paging = a.options.paging;
  rules.fixed_read = a.options.fixed_address_read;
  set_page_read_rules(std::move(rules));
}

// Running algorithm ---------------------------------------------------------

std::uint32_t header_address() {
  LoadedAlgorithm& a = algorithm();
  // With a table key the header is not at the loaded address: its place is just after a marker
  // searched for in the file's image, with the file's address moves taken into account.
  if (!a.options.use_table_key) return a.module.algorithm_address;
  std::int32_t after_key = 0;
  if (!find_marker_in_image(a.file_name, a.options.moves, after_key)) {
    refuse_module("Error reading " + file_kind() + " file : ", kBadUserOrCodeLine);
  }
  return static_cast<std::uint32_t>(after_key);
}

// Copies the algorithm's header from target memory into the module record. It starts with two
// 2-byte fields, followed by 4-byte words from offset 4. The word at offset 36 is read only for
// header versions above 1.
void read_running_header(std::uint32_t at) {
  AlgorithmTarget& target = algorithm_target();
  module_record& m = algorithm().module;
  m.header_version = static_cast<std::uint16_t>(target.read_memory(at, 2));
  target.read_memory(at + 2, 2);
  m.module_start = target.read_memory(at + 4, 4);
  m.module_size = target.read_memory(at + 8, 4);
  m.entry_point = target.read_memory(at + 12, 4);
  m.buffer_address = target.read_memory(at + 16, 4);
  m.buffer_size = target.read_memory(at + 20, 4);
  m.second_buffer_address = target.read_memory(at + 24, 4);
  m.second_buffer_size = target.read_memory(at + 28, 4);
  if (m.header_version > 1) {
    m.stack_pointer = target.read_memory(at + 36, 4);
    // A stack pointer of 0 leaves the register as it is.
    if (m.stack_pointer != 0) target.write_register(kStackPointer, m.stack_pointer);
  }
}

// Both mailboxes sit behind their buffer at buffer A's size, where the
// runner looks for them.
std::vector<std::uint32_t> mailbox_status_words() {
  const module_record& m = algorithm().module;
  std::vector<std::uint32_t> words;
  for (std::uint32_t buffer : {m.buffer_address, m.second_buffer_address}) {
    // An address of 0 means there is no such buffer. A buffer at 0x20001000 with size 0x400 has
    // its status word at 0x20001410.
    if (buffer != 0) words.push_back(buffer + m.buffer_size + kMailboxStatusOffset);
  }
  return words;
}

void wait_for_buffers_ready(const std::vector<std::uint32_t>& words) {
  AlgorithmTarget& target = algorithm_target();
  // Cleared first, so an error left from earlier reads is not taken for a lost target.
  target.clear_memory_error();
  bool lost = false;
  // A memory error ends the wait at once instead of using up the timeout. The poll then also
  // reports success, which is why `lost` is tested again below.
  const bool ready = poll_until(algorithm().options.running_timeout_us, [&] {
    const bool cleared = std::all_of(words.begin(), words.end(),
                                     [&](std::uint32_t word) { return target.read_memory(word, 4) == 0; });
    lost = target.memory_error();
    return cleared || lost;
  });
  if (ready && !lost) return;
  write_status_line("");
  write_status_text("Error enabling module, part timed out during buffer initialization.");
  debug_log("Error loading " + file_kind() + " file : " + algorithm().file_name);
  fail_enable(kAlgorithmRunFailed,
              "Error enabling module, part timed out during buffer initialization. Halt(15)");
}

// Does not return: both branches end in a halt, each with its own code. The failure command is run
// only when the algorithm answered in time with something other than completion.
void enable_failed(RunningAlgorithmCommands& runner, CommandOutcome outcome, bool enable_command) {
  if (outcome == CommandOutcome::timed_out) {
    debug_log("Running Algorithm: Enable Timed Out!!");
    write_status_line("");
    if (enable_command) write_status_line("Error! Enabling module timed out.");
    write_status_text(std::string("Error enabling module just selected.") + kBell);
    fail_enable(kEnableTimedOut, "Error enabling module just selected. Halt(72)");
  }
  runner.run_failure_command();
  write_status_line("");
  write_status_text(std::string("Error enabling module just selected.") + kBell);
  debug_log("Error loading " + file_kind() + " file : " + algorithm().file_name);
  fail_enable(kAlgorithmRunFailed, "Error enabling module just selected. Halt(15)");
}

// False when a structure query ended the enable.
bool enable_running() {
  LoadedAlgorithm& a = algorithm();
  AlgorithmTarget& target = algorithm_target();
  read_running_header(header_address());
  module_record& m = a.module;
  // Sized from the header just read, so it has to follow read_running_header; without a buffer the
  // area is empty.
  a.staging_area.assign(m.buffer_size == 0 ? 0 : m.buffer_size + 64, 0);
  const std::vector<std::uint32_t> status_words = mailbox_status_words();
  // The status words must be written before the algorithm starts, or its own write could be
  // overwritten. Header versions up to 1 get 0 here and are not polled afterwards, which leaves
  // the start delay as the only wait in this function before the first command.
  for (std::uint32_t word : status_words)
    target.write_memory(word, 4, m.header_version > 1 ? kBuffersNotReady : 0);
  target.run_from(m.entry_point);
  delay_ms(kStartDelayMs);
  if (m.header_version > 1) wait_for_buffers_ready(status_words);

  RunningAlgorithmCommands& runner = running_algorithm_commands();
  AlgorithmResponse response;
  CommandOutcome outcome = runner.run(kEnableCommand, {}, a.options.running_timeout_us, response);
  if (outcome != CommandOutcome::completed) enable_failed(runner, outcome, true);
  // The enable command's answer says how many commands the algorithm has and where their list is.
  // Both must be stored before the list is processed, and the listed() tests below come after
  // that.
  m.command_list_count = static_cast<std::uint8_t>(response.result1 & 0xFF);
  m.command_list_address = static_cast<std::uint32_t>(response.result2);
  runner.process_command_list();
  if (runner.listed(kClockAndPartitionCommand)) {
    const bool partition = partition_passed();
    // Starts as all zeros, so parameters that are not assigned are sent as 0. Without a partition
    // both the flag and the value are 0.
    CommandParameters parameters{};
    parameters[1] = static_cast<std::int32_t>(m.clock_value);
    parameters[2] = partition ? 1 : 0;
    parameters[5] = partition ? static_cast<std::int32_t>(a.partition_value) : 0;
    outcome = runner.run(kClockAndPartitionCommand, parameters, a.options.running_timeout_us, response);
    if (outcome != CommandOutcome::completed) enable_failed(runner, outcome, false);
  }
  for (std::int32_t query : kStructureQueries) {
    // A structure the algorithm does not list is not asked for. If a query returns false,
    // enable_module stops as well and leaves the base address untouched.
    if (runner.listed(query) && !runner.query_structure(query)) return false;
  }
  write_status_text("Done.");
  return true;
}

// Classic algorithm ---------------------------------------------------------

void read_routine_table() {
  LoadedAlgorithm& a = algorithm();
  module_record& m = a.module;
  AlgorithmTarget& target = algorithm_target();
  // Entries are numbered from 1 and stored from index 0. Forced entries come first; otherwise the
  // table on the target has 2-byte or 4-byte entries, so entry 5 is read at offset 8 or 16.
  for (std::uint32_t k = 1; k <= kClassicTableEntries; ++k) {
    if (a.options.forced_table) {
      m.routine_table[k - 1] = a.options.forced_entries[k - 1];
    } else if (a.options.short_table) {
      m.routine_table[k - 1] = target.read_memory(m.algorithm_address + 2 * (k - 1), 2);
    } else {
      m.routine_table[k - 1] = target.read_memory(m.algorithm_address + 4 * (k - 1), 4);
    }
  }
  // The buffer size is copied into its own field because expand_buffer may raise it later, while
  // the table entry keeps the value that was read.
  m.stack_pointer = m.entry(kStackEntry);
  m.buffer_address = m.entry(kBufferAddressEntry);
  m.buffer_size = m.entry(kBufferSizeEntry);
  m.module_start = m.entry(kModuleStartEntry);
  m.module_size = m.entry(kModuleSizeEntry);
}

// A larger buffer takes over memory above its start, so the routines checked here must all lie
// below it. An entry of 0 passes as long as the buffer's address is not 0.
bool routines_below_buffer(const module_record& m) {
  // Entries 13 and 14 are hooks the engine never starts.
  for (std::uint32_t k : {6u, 7u, 8u, 9u, 10u, 11u, 12u, 15u, 16u, 17u, 18u}) {
    if (m.entry(k) >= m.buffer_address) return false;
  }
  return true;
}

// Tests whether the buffer can have `size` bytes by writing a pattern to the last 20 of them and
// reading it back. For a buffer at 0x20000400 and size 0x800 the pattern goes to 0x20000BEC. The
// module's size is raised only if the pattern returns intact.
bool buffer_holds(std::uint32_t size) {
  module_record& m = algorithm().module;
  // A buffer that is already this large needs no probe, and its size is not reduced.
  if (m.buffer_size >= size) return true;
  AlgorithmTarget& target = algorithm_target();
  const std::uint32_t at = m.buffer_address + size - static_cast<std::uint32_t>(kBufferProbePattern.size());
  target.write_block(at, kBufferProbePattern.size(), kBufferProbePattern.data());
  std::array<std::uint8_t, kBufferProbePattern.size()> back{};
  std::array<std::uint8_t, kBufferProbePattern.size()> failed{};
  // Preset to failed, so a byte whose flag read_block does not clear counts as unread.
  failed.fill(1);
  target.read_block(at, back.size(), 4, back.data(), failed.data());
  if (back != kBufferProbePattern ||
      std::any_of(failed.begin(), failed.end(), [](std::uint8_t f) { return f; })) {
    return false;
  }
  m.buffer_size = size;
  return true;
}

void expand_buffer() {
  module_record& m = algorithm().module;
  if (algorithm().options.do_not_expand_buffer_size) return;
  // The stack grows downward from its pointer, so a buffer starting below it could run into the
  // stack when enlarged.
  if (m.buffer_address < m.stack_pointer || !routines_below_buffer(m)) return;
  // The first size that holds is kept, so the order of the sizes in the table decides the result.
  for (std::uint32_t size : kExpandedBufferSizes) {
    if (buffer_holds(size)) return;
  }
}

// Every block of the blocking table must fill the buffer a whole number of times.
void check_blocks() {
  const LoadedAlgorithm& a = algorithm();
  const std::uint64_t buffer = a.module.buffer_size;
  for (const BlockingMaskRange& range : a.options.blocking_masks) {
    // A mask is the block size less one: 0x1FF means 512 bytes, which a buffer of 256 fills twice,
    // while 384 is refused. A buffer at least as large as the block passes. In 64 bits a mask of
    // 0xFFFFFFFF gives 0x100000000 and not 0.
    const std::uint64_t block = static_cast<std::uint64_t>(static_cast<std::uint32_t>(range.mask)) + 1;
    if (buffer == 0 || (buffer < block && block % buffer != 0)) {
      refuse_module("Error loading " + file_kind() + " file : ", kLoadCheckFailed);
    }
  }
}

// Reads the entries the user functions occupy, from the same three sources as read_routine_table:
// forced entries, a table of 2-byte entries or one of 4-byte entries. No user functions means
// nothing is read.
void read_user_routines() {
  LoadedAlgorithm& a = algorithm();
  module_record& m = a.module;
  AlgorithmTarget& target = algorithm_target();
  for (std::uint32_t slot = kFirstUserSlot; slot < kFirstUserSlot + a.user_functions.count; ++slot) {
    if (a.options.forced_table) {
      m.routine_table[slot - 1] = a.options.forced_entries[slot - 1];
    } else if (a.options.short_table) {
      m.routine_table[slot - 1] = target.read_memory(m.algorithm_address + 2 * slot - 2, 2);
    } else {
      m.routine_table[slot - 1] = target.read_memory(m.algorithm_address + 4 * slot - 4, 4);
    }
  }
}

// Derives the active commands from the routine table, where an entry of 0 means there is no such
// routine, and from the file's options. It therefore needs the table to have been read.
void set_classic_commands() {
  const LoadedAlgorithm& a = algorithm();
  const module_record& m = a.module;
  const AlgorithmOptions& o = a.options;
  const bool blank = m.entry(kBlankByteEntry) != 0 || m.entry(kBlankWordEntry) != 0;
  const bool program = m.entry(kProgramBytesEntry) != 0 || m.entry(kProgramWordsEntry) != 0;
  set_command_active(kBM, blank);
  set_command_active(kBR, blank && !o.blank_module_only);
  set_command_active(kEB, m.entry(kEraseBytesEntry) != 0);
  set_command_active(kEW, m.entry(kEraseWordsEntry) != 0);
  set_command_active(kEM, m.entry(kEraseModuleEntry) != 0);
  set_command_active(kEN, m.entry(kEraseModuleEntry) != 0);
  for (std::uint16_t command : {kPB, kPM, kPF}) set_command_active(command, program);
  set_command_active(kPW, m.entry(kProgramWordsEntry) != 0);
  // This has to follow the loop above, which turns the same command on whenever a program routine
  // exists.
  if (o.no_byte_writes) set_command_active(kPB, false);
  for (std::uint16_t command : {kVM, kVR, kUM, kUR, kSM, kRT, kDF, kSA, kGO, kPR})
    set_command_active(command, true);
  if (kv::arm::arm_device_settings().unsecure_support == kv::arm::unsecure_Cypress_Psoc4)
    set_command_active(kCP, true);
  if (o.no_individual_writes) {
    set_command_active(kPB, false);
    set_command_active(kPW, false);
  }
  set_command_active(kVC, o.crc_allowed);
  set_command_active(kSC, false);
  set_command_active(kVV, false);
  set_command_active(kPT, o.trim.has_value());
  set_command_active(kCS, o.serialize_allowed);
  set_command_active(kPS, o.serialize_allowed);
  // Built last, when each command has its final state.
  build_command_menu();
}

void write_parameter_area() {
  const LoadedAlgorithm& a = algorithm();
  const std::uint32_t sp = a.module.stack_pointer;
  // The parameter words lie at the stack pointer, so without one there is nowhere to read or write
  // them.
  if (sp == 0) return;
  AlgorithmTarget& target = algorithm_target();
  if (a.options.fixed_address_read) {
    // These two words are read before the loop below, which may overwrite the same places with
    // parameters 0 and 1.
    PageReadRules rules = page_read_rules();
    rules.fixed_read_address = target.read_memory(sp, 4);
    set_page_read_rules(std::move(rules));
    set_page_size(target.read_memory(sp + 4, 4));
  }
  for (std::uint32_t n = 0; n < kParameterWords; ++n) {
    // Word n goes to the stack pointer plus 4 * n, so word 3 lands at offset 12. Words the file
    // did not set are left as they are on the target.
    if (a.options.parameter_words[n]) target.write_memory(sp + 4 * n, 4, *a.options.parameter_words[n]);
  }
}

void set_start_registers() {
  const LoadedAlgorithm& a = algorithm();
  AlgorithmTarget& target = algorithm_target();
  if (a.module.stack_pointer != 0) target.write_register(kStackPointer, a.module.stack_pointer);
  target.write_register(kClockRegister, a.module.clock_value);
  // Without this option the partition registers are not touched. With it the flag is written
  // either way, but the value only when there is a partition to pass.
  if (!a.options.preserve_partition) return;
  const bool partition = partition_passed();
  target.write_register(kPartitionFlagRegister, partition ? 1 : 0);
  if (partition) target.write_register(kPartitionValueRegister, a.partition_value);
}

// The order matters. The buffer can grow only after the table is read, and the block check needs
// its final size. The parameter words and registers must be in place before the initialisation
// routine starts.
void enable_classic() {
  read_routine_table();
  expand_buffer();
  check_blocks();
  read_user_routines();
  set_classic_commands();
  algorithm().module.module_selected = true;
  apply_page_read_rules();
  write_parameter_area();
  set_start_registers();
  run_pending_initialisation_routine();
}

void take_base_address() {
  LoadedAlgorithm& a = algorithm();
  // If the file says it needs no base address, its own value is used, or 0 if it gave none, and a
  // base address from the command is ignored. Otherwise a missing parameter halts the session.
  if (a.options.no_base_address) {
    a.module.base_address = a.options.file_base_address.value_or(0);
    return;
  }
  if (!a.cm_base_address_given) {
    write_status_line("Error - Choose Module command is missing the required Base Address parameter.");
    internal_prog_halt(kMissingBaseAddress);
  }
  a.module.base_address = a.cm_base_address;
}

void add_default_blocking() {
  LoadedAlgorithm& a = algorithm();
  // A table from the file is left alone. The entry added otherwise covers the whole address space
  // with mask 1, which is a block of 2 bytes; it comes after check_blocks and is not tested there.
  if (a.options.blocking_table_given || a.module.entry(kProgramWordsEntry) == 0) return;
  a.options.blocking_masks.push_back(BlockingMaskRange{1, 0, 0xFFFFFFFF});
  a.options.blocking_table_given = true;
}

}  // namespace

RunningAlgorithmCommands& running_algorithm_commands() { return runner_slot.in_use(algorithm_runner()); }

RunningAlgorithmCommands* set_running_algorithm_commands(RunningAlgorithmCommands* commands) {
  return runner_slot.install(commands);
}

void enable_module() {
  if (algorithm().options.running_algorithm) {
    if (!enable_running()) return;
    apply_page_read_rules();
  } else {
    enable_classic();
  }
  // Set only after the enable, because both paths fill in the buffer address on their way.
  programming_target_context() = {algorithm().options.running_algorithm, algorithm().module.buffer_address};
  take_base_address();
  add_default_blocking();
  debug_log("PICK_SETUP_FILE - END");
}

// SET_TIMING= asks for the timing words to be scaled, but no factor has a
// source here: the words stay as the routine left them.
void run_pending_initialisation_routine() {
  module_record& m = algorithm().module;
  // A running algorithm has no separate routine to start here, and an entry of 0 means there is
  // none or it has already run.
  if (algorithm().options.running_algorithm || m.entry(kInitialisationEntry) == 0) return;
  AlgorithmTarget& target = algorithm_target();
  // The section that holds the routine must be loaded first; the call returns the address to start
  // at.
  target.run_from(load_routine_section(m.entry(kInitialisationEntry)));
  target.wait_for_halt(routine_timeout_ms());
  target.read_register(kResultRegister);
  write_status_text("Done.");
  // Clearing the entry keeps a later call from running the routine again.
  m.routine_table[kInitialisationEntry - 1] = 0;
}

// Makes sure the code section of a routine is on the target and returns the address to run. With
// mask 0xFFFF the routine 0x00023400 belongs to section 0x00020000 and runs at 0x3400. Without a
// section mask, or for an address of 0, the address comes back unchanged.
std::uint32_t load_routine_section(std::uint32_t routine_address) {
  LoadedAlgorithm& a = algorithm();
  if (!a.options.section_mask || routine_address == 0) return routine_address;
  const std::uint32_t mask = *a.options.section_mask;
  const std::uint32_t section = routine_address & ~mask;
  // A section that is already in place is not loaded again.
  if (a.current_section != section) {
    a.current_section = section;
    // The interrupted load's pending bytes wait while the section goes in.
    ByteCombiner interrupted = std::exchange(byte_combiner(), ByteCombiner{});
    load_code(a.file_name, mask, section);
    // Puts the pending bytes back, so the interrupted load can go on where it stopped.
    byte_combiner() = std::move(interrupted);
  }
  return routine_address & mask;
}

}  // namespace kv::prog::algo
