#include "kv/prog/program/crc_commands.h"
#include "kv/kstring.h"

#include <algorithm>
#include <span>
#include <vector>

#include "kv/kvdialogs.h"
#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/module_enable.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/object_image.h"
#include "kv/prog/program/crc16.h"
#include "kv/prog/program/program_pipeline.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_output.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"
#include "read_back_scope.h"

namespace kv::prog::program {
namespace {

using algo::loaded_algorithm;

inline constexpr std::uint32_t kCountRegister = 5;
inline constexpr std::uint32_t kAddressRegister = 4;
inline constexpr std::uint32_t kCrcRegister = 0;
inline constexpr std::uint32_t kClassicWaitMs = 2000;
inline constexpr std::string_view kCrcName = "CRC-16";

// The target memory displaced by the routine. The saved flag is true only between a good save and
// its restore, so a restore without a save writes nothing.
struct SaveArea {
  std::array<std::uint8_t, kCrcRoutineBytes> bytes{};
  std::uint32_t address = 0;
  bool saved = false;
};

SaveArea& save_area() {
  static UnitState<SaveArea> area;
  return *area;
}

const algo::module_record& module() { return loaded_algorithm().module; }

// A read counts only when the call succeeds and no byte is flagged as failed, so that incomplete
// data is neither kept as saved memory nor accepted as a loaded routine.
bool read_back(std::uint32_t address, std::uint8_t* bytes) {
  std::array<std::uint8_t, kCrcRoutineBytes> failed{};
  return algo::algorithm_target().read_block(address, kCrcRoutineBytes, 4, bytes, failed.data()) &&
         std::all_of(failed.begin(), failed.end(), [](std::uint8_t f) { return f == 0; });
}

// Restores before it reports, since control does not return. The 0 is not used: a restore goes by
// the address held in the save area, and does nothing when nothing was saved.
[[noreturn]] void fail_after_restore(std::string_view text, std::int32_t code) {
  programming_state().error = true;
  Load_crc_algorithm(CRC_RestoreMemory, 0);
  write_status_line(text);
  internal_prog_halt(code);
}

// A run is not left empty, as image_runs adds a byte as soon as it opens one. last() relies on
// that and is inclusive: 4 bytes from 0x100 end at 0x103.
struct Run {
  std::uint32_t first = 0;
  std::vector<std::uint8_t> bytes;
  std::uint32_t last() const { return first + static_cast<std::uint32_t>(bytes.size()) - 1; }
};

// Without address, preserve and keep-out ranges a byte is checked when it
// lies in the module: a test of its own, as the whole image passes it.
bool module_bounds_only() {
  const algo::AlgorithmOptions& options = loaded_algorithm().options;
  return options.address_ranges.empty() && options.preserve_ranges.empty() &&
         options.verify_keepout_ranges.empty();
}

void append_to_runs(std::vector<Run>& runs, std::uint32_t first, std::span<const std::uint8_t> bytes) {
  if (runs.empty() || runs.back().last() + 1 != first) runs.push_back({first, {}});
  runs.back().bytes.insert(runs.back().bytes.end(), bytes.begin(), bytes.end());
}

// The image bytes VC checks, in runs of consecutive addresses; `all_preserved`
// tells whether every image byte lies in a preserved range.
std::vector<Run> image_runs(bool& all_preserved) {
  std::vector<Run> runs;
  all_preserved = true;
  ObjectImage& image = object_image();
  image.rewind();
  const bool bounds_only = module_bounds_only();
  const std::uint64_t base = module().base_address, end = base + module().module_size;
  std::uint32_t address = 0;
  std::span<const std::uint8_t> bytes;
  while (image.next_run(address, bytes)) {
    if (bounds_only) {
      all_preserved = false;
      const std::uint64_t first = std::max<std::uint64_t>(address, base);
      const std::uint64_t after = std::min<std::uint64_t>(address + std::uint64_t{bytes.size()}, end);
      if (first < after)
        append_to_runs(runs, static_cast<std::uint32_t>(first),
                       bytes.subspan(first - address, after - first));
      continue;
    }
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      const auto at = static_cast<std::uint32_t>(address + k);
      all_preserved = all_preserved && in_preserved_range(at);
      if (!left_out_of_checks(at)) append_to_runs(runs, at, bytes.subspan(k, 1));
    }
  }
  return runs;
}

// Asks the running algorithm for the CRC of first to last, both included, so 0x100 to 0x1FF is a
// count of 256. The buffer address it passes is where place_crc_algorithm put the routine. No
// value means the command was cancelled; a failed command ends in fail_after_restore.
std::optional<std::uint16_t> running_crc(std::uint32_t first, std::uint32_t last, std::uint16_t initial) {
  const algo::module_record& m = module();
  const algo::CommandParameters parameters = {static_cast<std::int32_t>(algo::module_address(m, first)),
                                              static_cast<std::int32_t>(last - first + 1),
                                              static_cast<std::int32_t>(m.buffer_address),
                                              0,
                                              initial,
                                              0,
                                              0};
  algo::AlgorithmResponse response;
  const algo::CommandOutcome outcome = algo::running_algorithm_commands().run(
      algo::kCrcCommand, parameters, loaded_algorithm().options.running_timeout_us, response);
  switch (outcome) {
    case algo::CommandOutcome::completed:
      return static_cast<std::uint16_t>(response.result1);
    case algo::CommandOutcome::timed_out:
      algo::running_command_timed_out("Error! CRC Command Timed Out", "CRC");
    case algo::CommandOutcome::cancelled:
      return {};
    case algo::CommandOutcome::failed:
      break;
  }
  // The result word of a failed command is stale: it must not pass for the device's CRC.
  algo::running_algorithm_commands().run_failure_command();
  fail_after_restore(std::string(kCrcName) + " command failed on the device.", kCrcMismatch);
}

// Runs the routine directly: address, count and starting CRC go in by register, the result comes
// back in the starting CRC's register, and the routine's closing breakpoint halts the core. The
// target's count register is saved and put back whether or not the halt came.
std::optional<std::uint16_t> classic_crc(std::uint32_t routine, std::uint32_t first, std::uint32_t last,
                                         std::uint16_t initial) {
  const algo::module_record& m = module();
  algo::AlgorithmTarget& target = algo::algorithm_target();
  const std::uint32_t saved_count = target.read_register(kCountRegister);
  if (m.stack_pointer != 0) target.write_register(algo::kStackPointer, m.stack_pointer);
  target.write_register(kAddressRegister, algo::module_address(m, first));
  target.write_register(kCountRegister, last - first + 1);
  target.write_register(kCrcRegister, initial);
  target.run_from(routine);
  const bool halted = target.wait_for_halt(kClassicWaitMs);
  const auto crc = static_cast<std::uint16_t>(target.read_register(kCrcRegister));
  target.write_register(kCountRegister, saved_count);
  // Without a halt the value read is no result: a requested abort gives no value, anything else is
  // a timeout that ends the command.
  if (halted) return crc;
  if (abort_request_flag(0)) return {};
  fail_after_restore("Error! CRC Command Timed Out", algo::kRunningCommandTimedOut);
}

}  // namespace

// The modes form a sequence of save, load and restore, with the save needed only where the routine
// displaces something. Save and load use the address given, restore the one kept at the save.
bool Load_crc_algorithm(CrcLoadMode mode, std::uint32_t address) {
  SaveArea& area = save_area();
  algo::AlgorithmTarget& target = algo::algorithm_target();
  switch (mode) {
    case CRC_Load: {
      debug_log("Load_crc_algorithm(CRC_Load) at address $" + hex_text(address, 8));
      const auto image = crc_routine_image(loaded_algorithm().options.running_algorithm);
      target.write_block(address, kCrcRoutineBytes, image.data());
      std::array<std::uint8_t, kCrcRoutineBytes> back{};
      if (read_back(address, back.data()) && back == image) return true;
      write_status_line("Error loading " + std::string(kCrcName) + " algorithm.");
      return false;
    }
    case CRC_SaveMemory:
      debug_log("Load_crc_algorithm(CRC_SaveMemory) at address $" + hex_text(address, 8));
      area.saved = read_back(address, area.bytes.data());
      area.address = address;
      return area.saved;
    case CRC_RestoreMemory:
      debug_log("Load_crc_algorithm(CRC_RestoreMemory)");
      if (!area.saved) {
        debug_log("ACK!!! Memory not saved.");
        return false;
      }
      target.write_block(area.address, kCrcRoutineBytes, area.bytes.data());
      area.saved = false;
      return true;
  }
  return false;
}

// Returns where the routine lies: the module's buffer when it is large enough, else the classic
// algorithm's own memory, whose bytes must be saved before the load overwrites them. The routine
// takes 0x24 bytes of code and mask plus a 512-byte table.
std::uint32_t place_crc_algorithm() {
  const algo::module_record& m = module();
  const bool running = loaded_algorithm().options.running_algorithm;
  if (!running) algo::load_routine_section(m.entry(algo::kProgramBytesEntry));
  std::uint32_t address = m.buffer_address;
  if (m.buffer_size < kCrcRoutineBytes) {
    // A running algorithm keeps running from its load address: the routine cannot go there.
    if (running)
      stop("Error - the algorithm's buffer is too small for the " + std::string(kCrcName) + " algorithm.",
           kCrcLoadFailed);
    address = m.algorithm_address;
    if (!Load_crc_algorithm(CRC_SaveMemory, address))
      stop("Error reading the memory the " + std::string(kCrcName) + " algorithm goes to.", kCrcLoadFailed);
  }
  if (!Load_crc_algorithm(CRC_Load, address)) {
    write_status_text("Error loading " + std::string(kCrcName) + " Algorithm.");
    programming_state().error = true;
    Load_crc_algorithm(CRC_RestoreMemory, address);
    internal_prog_halt(kCrcLoadFailed);
  }
  return address;
}

std::optional<std::uint16_t> device_crc(std::uint32_t routine, std::uint32_t first, std::uint32_t last,
                                        std::uint16_t initial) {
  if (loaded_algorithm().options.running_algorithm) return running_crc(first, last, initial);
  return classic_crc(routine, first, last, initial);
}

void verify_crc_command() {
  log_blank_line();
  // Old ranges go first, so that after a stop the list holds only blocks matched in this run.
  set_verified_crc_ranges({});
  algo::invalidate_page_buffer();
  const std::uint32_t routine = place_crc_algorithm();
  write_status_line("");
  write_status_text("Verifying object file " + std::string(kCrcName) + " to device ranges ... ");
  bool all_preserved = true;
  const std::vector<Run> runs = image_runs(all_preserved);
  if (runs.empty()) {
    write_status_text("Error - no valid data in range of module.");
    programming_state().error = true;
    Load_crc_algorithm(CRC_RestoreMemory, routine);
    if (all_preserved) {
      hostlink::KVMessageDlg(true, "Warning : All data are preserved.", hostlink::mtWarning, {hostlink::mbOK},
                             0);
      return;
    }
    internal_prog_halt(kNoValidCrcData);
  }
  log_blank_line();
  // Chained from run to run, while each comparison starts at 0: two runs of one byte, 0x41 and
  // 0x42, compare as 0x0041 and 0x0042 and leave 0x4142 here.
  std::uint16_t cumulative = 0;
  std::vector<AddressRange> verified;
  bool canceled = false;
  for (const Run& run : runs) {
    if (key_pressed()) {
      canceled = true;
      break;
    }
    write_status_text("   block " + hex_text(run.first, 8) + "-" + hex_text(run.last(), 8) + " ... ");
    const std::uint16_t file_crc = crc16(run.bytes);
    cumulative = crc16(run.bytes, cumulative);
    const std::optional<std::uint16_t> device = device_crc(routine, run.first, run.last(), 0);
    if (!device) {
      canceled = true;
      break;
    }
    if (*device != file_crc)
      fail_after_restore("Calculated " + std::string(kCrcName) + " does not match block. (File = $" +
                             hex_text(file_crc, 4) + ", Device = $" + hex_text(*device, 4) + ")",
                         kCrcMismatch);
    write_status_line("Ok.");
    verified.emplace_back(run.first, run.last());
    // Published after each match, so a later mismatch or cancel keeps the blocks already matched.
    set_verified_crc_ranges(verified);
  }
  // Cancelling leaves the loop instead of halting inside it, so this one restore serves it and
  // success alike.
  Load_crc_algorithm(CRC_RestoreMemory, routine);
  if (canceled) {
    write_status_line("Verify Checksum Canceled by user.");
    internal_prog_halt(kCrcMismatch);
  }
  write_status_line("   Checksum Verification Successful. (Cumulative " + std::string(kCrcName) + "=$" +
                    hex_text(cumulative, 4) + ")");
}

}  // namespace kv::prog::program
