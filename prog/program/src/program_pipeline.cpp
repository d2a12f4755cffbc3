#include "kv/prog/program/program_pipeline.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "kv/kstring.h"
#include "kv/kvdialogs.h"
#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/algo/flash_block_lists.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/status_output.h"

namespace kv::prog::program {
namespace {

using algo::loaded_algorithm;
using algo::LoadedAlgorithm;

// Filling stops once a buffer has grown past this size, and append_program_byte then closes the
// buffer.
inline constexpr std::uint32_t kFillLimit = 0xBFFF;
inline constexpr std::uint32_t kCloseAtFill = 8192;

// What the pipeline asks of the loaded algorithm and its command list,
// looked up once for each call rather than at every byte and every mask.
struct Rules {
  const algo::module_record& module;
  const algo::AlgorithmOptions& options;
  std::uint32_t program_bytes_routine;
  bool blocking_in_force;
};

Rules rules() {
  const LoadedAlgorithm& algorithm = loaded_algorithm();
  const bool running = algorithm.options.running_algorithm;
  const bool program_words = running ? algo::command_listed(algo::kProgramWordsCommand)
                                     : algorithm.module.entry(algo::kProgramWordsEntry) != 0;
  // Blocks go out with command 11 whenever it is listed, so they must hold whole words then.
  const std::uint32_t routine =
      running ? (program_words ? 0 : 1) : algorithm.module.entry(algo::kProgramBytesEntry);
  return {algorithm.module, algorithm.options, routine,
          !algorithm.options.blocking_masks.empty() || program_words};
}

std::uint32_t block_mask(const Rules& r, std::uint32_t module_address) {
  return algo::blocking_mask_for_address(r.options, r.program_bytes_routine, module_address);
}

// A block closed early (a skipped byte, the boundary mask, a buffer that is
// no whole number of blocks) leaves the rest of its flash block to a later
// block, whose fill must then carry the bytes still waiting to be programmed,
// not the flash's old ones.
std::optional<std::uint8_t> pending_byte(std::uint32_t user_address) {
  const auto& blocks = programming_state().blocks;
  // Searched from the newest block back, so an address that was fed twice yields its latest byte.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    // Unsigned on purpose: an address below the block wraps to a huge offset and fails the size
    // test, so one comparison covers both ends. Block 0x100 and address 0xFF give 0xFFFFFFFF.
    const std::uint32_t offset = user_address - it->user_address;
    if (offset < it->data.size()) return it->data[offset];
  }
  return {};
}

// A fill byte the device does not give would be programmed over real content.
std::uint8_t device_byte(const Rules& r, std::uint32_t module_address) {
  if (const std::optional<std::uint8_t> pending = pending_byte(algo::user_address(r.module, module_address)))
    return *pending;
  const std::uint16_t value = algo::getmem_prim(module_address);
  if (value <= 0xFF) return static_cast<std::uint8_t>(value);
  programming_state().error = true;
  write_status_line("");
  write_status_text("Error reading the device's byte at $" + std::string(hex_long(module_address).view()) +
                    " to fill the block.");
  internal_prog_halt(kProgrammingFailed);
}

// Parts of at most the buffer size, the last one the remainder.
void cut_into_blocks(const Rules& r, const std::vector<std::uint8_t>& bytes, std::uint32_t start) {
  const std::uint32_t s = r.module.buffer_size;
  ProgrammingState& state = programming_state();
  for (std::uint32_t offset = 0; offset < bytes.size(); offset += s) {
    const std::uint32_t length =
        std::min<std::uint32_t>(s, static_cast<std::uint32_t>(bytes.size()) - offset);
    state.blocks.push_back(
        {std::vector<std::uint8_t>(bytes.begin() + offset, bytes.begin() + offset + length), start + offset});
  }
}

bool check_test_values(const Rules& r, std::uint32_t m, std::uint8_t b) {
  for (const algo::test_value_record& entry : r.options.test_values) {
    const bool kind_applies =
        entry.kind == algo::comptypeByte ||
        (entry.kind == algo::comptypeByteWithAccess && !algo::inaccessible_blocks().empty());
    if (!kind_applies || static_cast<std::uint32_t>(entry.address) != m ||
        (b & static_cast<std::uint32_t>(entry.mask)) != static_cast<std::uint32_t>(entry.value))
      continue;
    const std::string text = "(Address=0x" + std::string(hex_long(m).view()) + " Data=0x" +
                             std::string(hex_byte(b).view()) + ") " +
                             std::string(entry.message, entry.message_length);
    const std::int32_t answer =
        hostlink::KVMessageDlg(true, text, static_cast<hostlink::TMsgDlgType>(entry.dialog_type),
                               hostlink::TMsgDlgButtons::from_bits(entry.buttons), 0);
    if (answer == entry.answer) {
      programming_state().error = true;
      return true;
    }
  }
  return false;
}

void store(std::uint32_t a, std::uint8_t b) {
  ProgrammingState& state = programming_state();
  // A buffer that already holds fill bytes keeps its lower start.
  if (state.buffer.empty()) state.buffer_start = a;
  state.buffer.push_back(b);
  // Kept in 64 bits so that the successor of 0xFFFFFFFF is 0x100000000, which equals no address,
  // and -1 can mean that none is expected.
  state.next_expected = static_cast<std::int64_t>(a) + 1;
}

// false when a close met an error: the byte is not taken.
bool close() {
  flush_program_buffer();
  return !programming_state().error;
}

std::uint64_t close_at(const Rules& r, std::uint32_t k) {
  const std::uint64_t block_size = std::uint64_t{k} + 1;
  return r.module.buffer_size < block_size ? block_size : r.module.buffer_size;
}

void append_program_byte(const Rules& r, std::uint32_t a, std::uint8_t b) {
  ProgrammingState& state = programming_state();
  const std::uint32_t m = algo::module_address(r.module, a);
  if (!r.options.test_values.empty() && check_test_values(r, m, b) && !close()) return;
  const std::uint32_t k = block_mask(r, m);
  if (k != block_mask(r, m - 1) && !close()) return;
  if (state.buffer.size() >= close_at(r, k) && !close()) return;
  if (state.next_expected != static_cast<std::int64_t>(a) && !state.buffer.empty() && !close()) return;
  const std::uint32_t boundary = r.options.boundary_mask;
  if (r.options.boundary_mask_given && !state.buffer.empty() &&
      (a & boundary) != (state.buffer_start & boundary) && !close())
    return;
  if (state.buffer.empty() && r.blocking_in_force && (m & k) != 0) {
    const std::uint32_t block_start = m & ~k;
    state.buffer_start = a - (m - block_start);
    for (std::uint32_t x = block_start; x < m && state.buffer.size() <= kFillLimit; ++x)
      state.buffer.push_back(device_byte(r, x));
  }
  if ((state.buffer.size() == kCloseAtFill || state.buffer.size() > kFillLimit) && !close()) return;
  store(a, b);
}

bool same_block(const Rules& r, std::uint32_t a, std::uint32_t b) {
  const std::uint32_t mask = block_mask(r, algo::module_address(r.module, a));
  return (a & ~mask) == (b & ~mask);
}

// The module's range lists (ADDR_RANGE=, PRESERVE_RANGE=, VERIFY_KEEPOUT=)
// hold inclusive offsets from its base address.
template <typename Ranges>
bool holds(const Ranges& ranges, std::uint32_t offset) {
  for (const auto& range : ranges)
    if (offset >= range.start && offset <= range.end) return true;
  return false;
}

// The most bytes from `offset` on that one range holds; 0 when none holds it.
template <typename Ranges>
std::uint64_t reach(const Ranges& ranges, std::uint32_t offset) {
  std::uint64_t run = 0;
  for (const auto& range : ranges)
    if (offset >= range.start && offset <= range.end)
      run = std::max(run, std::uint64_t{range.end} - offset + 1);
  return run;
}

// `run`, or the bytes from `offset` up to the next range that starts above it when fewer.
template <typename Ranges>
std::uint64_t before_next_start(const Ranges& ranges, std::uint32_t offset, std::uint64_t run) {
  for (const auto& range : ranges)
    if (range.start > offset) run = std::min<std::uint64_t>(run, range.start - offset);
  return run;
}

bool in_module(const algo::module_record& m, const algo::AlgorithmOptions& options,
               std::uint32_t user_address) {
  const std::uint32_t offset = user_address - m.base_address;
  if (user_address < m.base_address || offset >= m.module_size) return false;
  return options.address_ranges.empty() || holds(options.address_ranges, offset);
}

bool in_preserved_range(const algo::module_record& m, const algo::AlgorithmOptions& options,
                        std::uint32_t user_address) {
  return holds(options.preserve_ranges, user_address - m.base_address);
}

void feed_program_byte(const Rules& r, std::uint8_t value) {
  ProgrammingState& state = programming_state();
  const std::uint32_t a = state.current_address;
  state.current_address = a + 1;
  if (a < state.range_low || a > state.range_high || !in_module(r.module, r.options, a) ||
      (!state.program_preserved && in_preserved_range(r.module, r.options, a))) {
    flush_program_buffer();
    return;
  }
  if (!state.buffer.empty() && state.next_expected != static_cast<std::int64_t>(a) && r.blocking_in_force &&
      state.next_expected >= 0 && same_block(r, a, static_cast<std::uint32_t>(state.next_expected))) {
    for (auto x = static_cast<std::uint32_t>(state.next_expected); x < a && !state.error; ++x)
      append_program_byte(r, x, device_byte(r, algo::module_address(r.module, x)));
  }
  if (!state.error) append_program_byte(r, a, value);
}

// The bytes from user address a on that lie in the module, counted as far
// as one ADDR_RANGE= range reaches.
std::uint64_t module_run(const Rules& r, std::uint32_t a) {
  if (!in_module(r.module, r.options, a)) return 0;
  const std::uint32_t offset = a - r.module.base_address;
  const std::uint64_t to_end = std::uint64_t{r.module.module_size} - offset;
  if (r.options.address_ranges.empty()) return to_end;
  return std::min(reach(r.options.address_ranges, offset), to_end);
}

// The bytes from user address a on before the next PRESERVE_RANGE= range.
std::uint64_t unpreserved_run(const Rules& r, std::uint32_t a) {
  const std::uint32_t offset = a - r.module.base_address;
  if (holds(r.options.preserve_ranges, offset)) return 0;
  return before_next_start(r.options.preserve_ranges, offset, std::uint64_t{1} << 32);
}

// The module addresses from m on that share m's block mask: no BLOCKING_MASK=
// range starts or ends among them.
std::uint64_t same_mask_run(const Rules& r, std::uint32_t m) {
  std::uint64_t run = (std::uint64_t{1} << 32) - m;
  for (const algo::BlockingMaskRange& range : r.options.blocking_masks) {
    if (range.start > m) run = std::min<std::uint64_t>(run, range.start - m);
    if (range.start <= m && m <= range.end) run = std::min(run, std::uint64_t{range.end} - m + 1);
  }
  return run;
}

// The user addresses from a on with a's bits under the boundary mask.
std::uint64_t same_boundary_run(std::uint32_t boundary, std::uint32_t a) {
  if (boundary == 0) return (std::uint64_t{1} << 32) - a;
  const std::uint32_t below = (boundary & (~boundary + 1)) - 1;
  return std::uint64_t{a | below} - a + 1;
}

// The bytes from user address a on outside the module: below it, past it or
// in a hole between its ADDR_RANGE= ranges.
std::uint64_t outside_module_run(const Rules& r, std::uint32_t a) {
  if (a < r.module.base_address) return r.module.base_address - a;
  const std::uint32_t offset = a - r.module.base_address;
  if (offset >= r.module.module_size) return (std::uint64_t{1} << 32) - a;
  if (in_module(r.module, r.options, a)) return 0;
  return before_next_start(r.options.address_ranges, offset, std::uint64_t{r.module.module_size} - offset);
}

// The bytes from user address a on that one PRESERVE_RANGE= range holds.
std::uint64_t preserved_run(const Rules& r, std::uint32_t a) {
  return reach(r.options.preserve_ranges, a - r.module.base_address);
}

// How many bytes from user address a on feed_program_byte would skip, each
// for one reason at least.
std::uint64_t skipped_run(const Rules& r, std::uint32_t a) {
  const ProgrammingState& state = programming_state();
  std::uint64_t run = outside_module_run(r, a);
  if (a < state.range_low) run = std::max<std::uint64_t>(run, state.range_low - a);
  if (a > state.range_high) run = (std::uint64_t{1} << 32) - a;
  if (!state.program_preserved) run = std::max(run, preserved_run(r, a));
  return run;
}

// How many bytes from user address a on go straight behind the open buffer:
// for each of them feed_program_byte would neither skip, fill a gap, close
// nor pre-fill. Test values look at every byte, so they leave none.
std::uint64_t storable_run(const Rules& r, std::uint32_t a) {
  const ProgrammingState& state = programming_state();
  if (state.buffer.empty() || state.next_expected != static_cast<std::int64_t>(a) ||
      !r.options.test_values.empty() || a < state.range_low || a > state.range_high)
    return 0;
  std::uint64_t run = std::min<std::uint64_t>(std::uint64_t{state.range_high} - a + 1, module_run(r, a));
  if (!state.program_preserved) run = std::min(run, unpreserved_run(r, a));
  const std::uint32_t m = algo::module_address(r.module, a);
  // The byte before is in the buffer: every byte of the run keeps its mask.
  run = std::min(run, same_mask_run(r, m - 1) - 1);
  const std::uint64_t fill = state.buffer.size();
  const std::uint64_t limit = std::min(close_at(r, block_mask(r, m)),
                                       fill <= kCloseAtFill ? kCloseAtFill : std::uint64_t{kFillLimit} + 1);
  run = std::min(run, fill < limit ? limit - fill : 0);
  if (r.options.boundary_mask_given) {
    const std::uint32_t boundary = r.options.boundary_mask;
    if ((a & boundary) != (state.buffer_start & boundary)) return 0;
    run = std::min(run, same_boundary_run(boundary, a));
  }
  return run;
}

}  // namespace

ProgrammingState& programming_state() {
  static ProgrammingState own;
  return own;
}

// Also discards unflushed bytes. buffer_start is only provisional, since store() sets it again
// with the first byte.
void reset_buffer_state() {
  ProgrammingState& state = programming_state();
  state.buffer.clear();
  state.next_expected = -1;
  state.buffer_start = state.current_address;
}

bool in_module(std::uint32_t user_address) {
  const LoadedAlgorithm& algorithm = loaded_algorithm();
  return in_module(algorithm.module, algorithm.options, user_address);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> module_user_ranges() {
  if (!loaded_algorithm().module.module_selected) return {};
  return in_module_ranges();
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> in_module_ranges() {
  const algo::module_record& m = loaded_algorithm().module;
  if (m.module_size == 0) return {};
  const auto& ranges = loaded_algorithm().options.address_ranges;
  if (ranges.empty()) return {{m.base_address, m.base_address + (m.module_size - 1)}};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> user_ranges;
  for (const algo::AddressRange& range : ranges) {
    if (range.start >= m.module_size) continue;
    const std::uint32_t end = range.end < m.module_size ? range.end : m.module_size - 1;
    user_ranges.push_back({m.base_address + range.start, m.base_address + end});
  }
  return user_ranges;
}

bool in_preserved_range(std::uint32_t user_address) {
  const LoadedAlgorithm& algorithm = loaded_algorithm();
  return in_preserved_range(algorithm.module, algorithm.options, user_address);
}

bool in_verify_keepout(std::uint32_t user_address) {
  const LoadedAlgorithm& algorithm = loaded_algorithm();
  return holds(algorithm.options.verify_keepout_ranges, user_address - algorithm.module.base_address);
}

bool left_out_of_checks(std::uint32_t user_address) {
  return !in_module(user_address) || in_preserved_range(user_address) || in_verify_keepout(user_address);
}

void feed_program_byte(std::uint8_t value) { feed_program_byte(rules(), value); }

void feed_program_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  ProgrammingState& state = programming_state();
  state.current_address = address;
  const Rules r = rules();
  std::size_t done = 0;
  while (done < bytes.size() && !state.error) {
    const std::uint64_t left = bytes.size() - done;
    if (const std::size_t skipped = std::min(left, skipped_run(r, state.current_address)); skipped != 0) {
      done += skipped;
      state.current_address += static_cast<std::uint32_t>(skipped);
      flush_program_buffer();
      continue;
    }
    const std::size_t run = std::min(left, storable_run(r, state.current_address));
    if (run == 0) {
      feed_program_byte(r, bytes[done++]);
      continue;
    }
    state.buffer.insert(state.buffer.end(), bytes.begin() + done, bytes.begin() + done + run);
    done += run;
    state.current_address += static_cast<std::uint32_t>(run);
    state.next_expected = state.current_address;
  }
}

void flush_program_buffer() {
  ProgrammingState& state = programming_state();
  // The bytes being closed move to a vector kept for it, so neither buffer
  // is allocated again for the next block.
  static std::vector<std::uint8_t> bytes;
  bytes.swap(state.buffer);
  const std::uint32_t start = state.buffer_start;
  reset_buffer_state();
  if (bytes.empty()) return;
  const Rules r = rules();
  if (r.blocking_in_force) {
    std::uint32_t e = algo::module_address(r.module, start) + static_cast<std::uint32_t>(bytes.size());
    while ((e & block_mask(r, e)) != 0 && bytes.size() <= kFillLimit) bytes.push_back(device_byte(r, e++));
  }
  if (r.module.buffer_size == 0) {
    bytes.clear();
    state.error = true;
    write_status_line("");
    write_status_text("Error - the algorithm's buffer size is 0.");
    return;
  }
  cut_into_blocks(r, bytes, start);
  bytes.clear();
}

}  // namespace kv::prog::program
