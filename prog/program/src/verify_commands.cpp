#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kv/kstring.h"
#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/argument_readers.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/command_language.h"
#include "kv/prog/command_table.h"
#include "kv/prog/object_image.h"
#include "kv/prog/program/crc_commands.h"
#include "kv/prog/program/program_pipeline.h"
#include "kv/prog/program/read_back_commands.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_output.h"
#include "kv/trace_log.h"
#include "read_back_scope.h"

namespace kv::prog::program {
namespace {

using algo::loaded_algorithm;

const algo::module_record& module() { return loaded_algorithm().module; }

// A running algorithm idles while the library reads the flash back, yet each
// of the link's accesses gives its core time to run: halted, it takes none
// of the link's time. One that wants a command before each read keeps running.
class IdleAlgorithmPause {
 public:
  // The conditions are evaluated in order, so pause() is not called for an algorithm that must
  // keep running. paused_ is true only if pause() reported success, and the destructor resumes
  // nothing else.
  IdleAlgorithmPause()
      : paused_(loaded_algorithm().options.running_algorithm &&
                !algo::command_listed(algo::kBeforeReadCommand) && algo::algorithm_target().pause()) {}
  ~IdleAlgorithmPause() {
    if (!paused_) return;
    // An exception that left a destructor while another is on its way would end the program.
    try {
      algo::algorithm_target().resume();
    } catch (...) {  // a lost probe was already reported by the read that stopped the command
    }
  }
  IdleAlgorithmPause(const IdleAlgorithmPause&) = delete;
  IdleAlgorithmPause& operator=(const IdleAlgorithmPause&) = delete;

 private:
  bool paused_;
};

void stop_if_canceled() {
  if (!key_pressed()) return;
  write_status_text(" Verify canceled by user.");
  internal_prog_halt(kVerifyCanceled);
}

[[noreturn]] void report_mismatch(std::uint32_t address, std::uint16_t device, std::uint8_t expected) {
  const std::string where = "Verify error at address $" + hex_text(address, 8) + ".";
  const std::string what = "Byte in module is $" + hex_text(static_cast<std::uint8_t>(device), 2) +
                           " and should be $" + hex_text(expected, 2) + ".";
  write_status_line(where);
  write_status_text(what);
  debug_log(where);
  debug_log(what);
  internal_prog_halt(kVerifyMismatch);
}

void verify_range_command() {
  const algo::module_record& m = module();
  const auto start = static_cast<std::uint32_t>(algo::next_hex_argument());
  const auto end = static_cast<std::uint32_t>(algo::next_hex_argument());
  if (!object_data_present()) stop(with_bell("Error - S record file not selected."), kNoObjectImage);
  // When ranges are listed they replace the check against base and size. One of them must hold
  // both ends: with ranges 0 to 0xFF and 0x100 to 0x1FF and base 0, a request for 0x80 to 0x17F is
  // refused.
  const auto& ranges = loaded_algorithm().options.address_ranges;
  // An end below the start names no range at all; it must not pass as verified.
  if (end < start)
    stop(with_bell("Ending address is not in module or is less than starting address."), kEndOutside);
  if (!ranges.empty()) {
    bool covered = false;
    for (const algo::AddressRange& range : ranges)
      covered = covered || (std::uint64_t{range.start} + m.base_address <= start &&
                            std::uint64_t{range.end} + m.base_address >= end);
    if (!covered) stop(with_bell("Address range is not in module."), kStartOutside);
  } else {
    if (start < m.base_address) stop(with_bell("Starting address is not in module."), kStartOutside);
    // In 64 bits an end of 0xFFFFFFFF does not wrap to 0 and slip through. With base 0 and size
    // 0x10000, 0xFFFF is the last end accepted.
    if (std::uint64_t{end} + 1 > std::uint64_t{m.base_address} + m.module_size)
      stop(with_bell("Ending address is not in module or is less than starting address."), kEndOutside);
  }
  verify_range(start, end);
}

// Both ends are user addresses; the checks of UR and SM.
void check_read_range(std::uint32_t start, std::uint32_t end) {
  check_start_in_module(start);
  check_end_in_module(start, end);
}

void upload_range_command() {
  const auto start = static_cast<std::uint32_t>(algo::next_hex_argument());
  const auto end = static_cast<std::uint32_t>(algo::next_hex_argument());
  check_read_range(start, end);
  // The file name is what remains of the command, so both addresses must have been taken from it
  // first.
  upload_range(start, end, remaining_command_text());
}

void show_module_command() {
  const auto start = static_cast<std::uint32_t>(algo::next_hex_argument());
  const auto end = static_cast<std::uint32_t>(algo::next_hex_argument());
  check_read_range(start, end);
  show_module_range(start, end);
}

}  // namespace

// Both ends are included. The check for object data is repeated here because the whole-module
// command comes in without one.
void verify_range(std::uint32_t low, std::uint32_t high) {
  if (!object_data_present()) {
    set_current_command(kSS);
    stop(with_bell("Error - S record file is not selected."), kNoObjectImage);
  }
  const algo::module_record& m = module();
  ReadBackScope buffering;
  // Declared after buffering and so destroyed before it: the algorithm runs again before that
  // scope ends.
  IdleAlgorithmPause pause;
  write_status_line("");
  write_status_text("Verifying.");
  ObjectImage& image = object_image();
  // The image keeps its reading position between uses, so the walk must begin from the start.
  image.rewind();
  // in_module's ranges, looked up once rather than at each byte.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges = in_module_ranges();
  // The last address of the range holding `address` and [low, high], or
  // none; the range of the previous byte answers most calls.
  std::pair<std::uint32_t, std::uint32_t> current{1, 0};
  // The range found is clipped to [low, high] and kept, so a later hit needs no other test. With
  // low 0x100 and a range of 0 to 0x1FF, address 0x180 gives 0x1FF and keeps 0x100 to 0x1FF. The
  // initial pair {1, 0} holds no address, so the first call has to search.
  const auto inside = [&](std::uint32_t address) -> std::optional<std::uint32_t> {
    if (address >= current.first && address <= current.second) return current.second;
    if (address < low || address > high) return {};
    for (const auto& range : ranges) {
      if (address < range.first || address > range.second) continue;
      current = {std::max(range.first, low), std::min(range.second, high)};
      return current.second;
    }
    return {};
  };
  // A difference in a preserved or keepout address is accepted. The lookups come after the
  // comparison, so equal bytes do not pay for them.
  const auto check = [&](std::uint32_t address, std::uint16_t device, std::uint8_t expected) {
    if (device == expected || in_preserved_range(address) || in_verify_keepout(address)) return;
    report_mismatch(address, device, expected);
  };
  std::uint32_t address = 0;
  std::span<const std::uint8_t> bytes;
  std::optional<std::uint32_t> previous;
  // Device bytes already fetched, the first of them at module address run_start; at_user and
  // previous are user addresses.
  std::span<const std::uint8_t> run;
  std::uint32_t run_start = 0;
  while (image.next_run(address, bytes)) {
    // Keys are polled where the image has a gap and once at the end, not at each byte.
    if (previous && address != *previous + 1) stop_if_canceled();
    previous = address + static_cast<std::uint32_t>(bytes.size()) - 1;
    for (std::uint32_t i = 0; i < bytes.size();) {
      const std::uint32_t at_user = address + i;
      const std::optional<std::uint32_t> last = inside(at_user);
      if (!last) {
        ++i;
        continue;
      }
      const std::uint32_t at = algo::module_address(m, at_user);
      // The unsigned difference covers both sides: with run_start 0x400 and 0x100 bytes, 0x500
      // gives 0x100 and 0x3FF wraps to a huge number, and both fetch anew. An empty run has size 0
      // and is fetched again each time.
      if (at - run_start >= run.size()) {
        run = algo::buffered_run(at, *last - at_user + 1);
        run_start = at;
      }
      // No buffered bytes are available here, so this one is read singly and the next address
      // tries again.
      if (run.empty()) {
        check(at_user, algo::getmem_prim(at), bytes[i]);
        ++i;
        continue;
      }
      // The bytes the image's run, the range and the buffered run share, compared at once.
      const std::uint64_t in_range = std::uint64_t{*last} - at_user + 1;  // 2^32 for the whole space
      // Each of the three is at least 1 here, so the loop moves on. With 0x40 image bytes, 0x20
      // range bytes and 0x100 buffered bytes left, 0x20 are compared.
      const auto count = static_cast<std::uint32_t>(
          std::min<std::uint64_t>({bytes.size() - i, in_range, run.size() - (at - run_start)}));
      const std::uint8_t* device = run.data() + (at - run_start);
      // The byte loop finds the address to report. It can also finish without a report, when all
      // the differences lie in exempt addresses, and the verify then goes on.
      if (std::memcmp(device, bytes.data() + i, count) != 0)
        for (std::uint32_t k = 0; k < count; ++k) check(at_user + k, device[k], bytes[i + k]);
      i += count;
    }
  }
  // Last poll, so that a key pressed during the final run is not answered with success.
  stop_if_canceled();
  write_status_text("Verified.");
  algo::module_read_steps().after_read();
}

// Prints rows of 16 bytes, each led by its address: 20 bytes from 0x1000 give a full row and one
// of 4 at 0x1010. start must not be above end, which the command checks beforehand.
void show_module_range(std::uint32_t start, std::uint32_t end) {
  const algo::module_record& m = module();
  // Shows the flash as it is now, not as some earlier command buffered it.
  algo::invalidate_page_buffer();
  std::string line;
  for (std::uint32_t a = start, count = 0;; ++a, ++count) {
    if (count % 16 == 0) {
      // A row is written when the next begins; the last one, full or not, is left for the call
      // after the loop.
      if (count != 0) write_status_line(line);
      line = hex_text(a, 8) + " ";
    }
    line += hex_text(static_cast<std::uint8_t>(algo::getmem_prim(algo::module_address(m, a))), 2) + " ";
    if (a == end) break;
  }
  write_status_line(line);
  algo::module_read_steps().after_read();
}

// False leaves the command to the caller; a failed check or read-back halts instead of returning
// false.
bool run_read_back_command(std::uint16_t command) {
  const algo::module_record& m = module();
  // The last address is included: base 0x8000 and size 0x10000 give 0x17FFF.
  const std::uint32_t last = m.base_address + m.module_size - 1;
  switch (command) {
    case kVM:
      verify_range(m.base_address, last);
      return true;
    case kVR:
      verify_range_command();
      return true;
    case kUM:
      upload_range(m.base_address, last, remaining_command_text());
      return true;
    case kUR:
      upload_range_command();
      return true;
    case kSM:
      show_module_command();
      return true;
    case kVC:
      verify_crc_command();
      return true;
    default:
      return false;
  }
}

}  // namespace kv::prog::program
