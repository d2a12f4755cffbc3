/*
 * Gathers a stream of addressed bytes into blocks for the flash. feed_program_byte filters each
 * byte and fills gaps inside a flash block, append_program_byte decides when the open buffer must
 * close, and flush_program_buffer pads the buffer and cuts it into the block list. They share one
 * ProgrammingState, so current_address and the range must be set before feeding, and a last flush
 * is needed or the final bytes stay in the buffer. Buffers and blocks carry user addresses, while
 * block masks and device reads take module addresses.
 */
#include "kv/prog/program/program_pipeline.h"

#include <algorithm>
#include <optional>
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

const algo::module_record& module() { return loaded_algorithm().module; }

std::uint32_t module_address_of(std::uint32_t user_address) {
  return algo::module_address(module(), user_address);
}

// A running algorithm is asked through its command list; otherwise a nonzero entry in the module
// record means the routine exists.
bool has_program_words() {
  if (loaded_algorithm().options.running_algorithm) return algo::command_listed(algo::kProgramWordsCommand);
  return module().entry(algo::kProgramWordsEntry) != 0;
}

// A real routine entry only when no algorithm is running. With one running it is a mere 0 or 1,
// which blocking_mask_for_address receives in place of an entry.
std::uint32_t program_bytes_routine() {
  if (!loaded_algorithm().options.running_algorithm) return module().entry(algo::kProgramBytesEntry);
  // Blocks go out with command 11 whenever it is listed, so they must hold whole words then.
  return has_program_words() ? 0 : 1;
}

// The mask is the block size less one, so 7 stands for blocks of eight bytes.
std::uint32_t block_mask(std::uint32_t module_address) {
  return algo::blocking_mask_for_address(loaded_algorithm().options, program_bytes_routine(), module_address);
}

bool blocking_in_force() { return !loaded_algorithm().options.blocking_masks.empty() || has_program_words(); }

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
std::uint8_t device_byte(std::uint32_t module_address) {
  if (const std::optional<std::uint8_t> pending = pending_byte(algo::user_address(module(), module_address)))
    return *pending;
  const std::uint16_t value = algo::getmem_prim(module_address);
  // More than 0xFF is no byte but a failed read. The error flag is set before the halt, which does
  // not return.
  if (value <= 0xFF) return static_cast<std::uint8_t>(value);
  programming_state().error = true;
  write_status_line("");
  write_status_text("Error reading the device's byte at $" + std::string(hex_long(module_address).view()) +
                    " to fill the block.");
  internal_prog_halt(kProgrammingFailed);
}

// Parts of at most the buffer size, the last one the remainder.
void cut_into_blocks(const std::vector<std::uint8_t>& bytes, std::uint32_t start) {
  const std::uint32_t s = module().buffer_size;
  ProgrammingState& state = programming_state();
  // Ten bytes with a buffer size of 4 become parts of 4, 4 and 2 at start, start + 4 and start +
  // 8. A size of 0 would never advance this loop, so the caller has to rule it out.
  for (std::uint32_t offset = 0; offset < bytes.size(); offset += s) {
    const std::uint32_t length =
        std::min<std::uint32_t>(s, static_cast<std::uint32_t>(bytes.size()) - offset);
    state.blocks.push_back(
        {std::vector<std::uint8_t>(bytes.begin() + offset, bytes.begin() + offset + length), start + offset});
  }
}

// Asks the user about a byte that matches a record, and returns true with the error flag set if
// the reply is the one the record stops on. With mask 0x0F and value 0x0A, a byte of 0x3A matches
// at the record's module address. Any other reply lets the search go on, so one byte can raise
// several questions.
bool check_test_values(std::uint32_t m, std::uint8_t b) {
  for (const algo::test_value_record& entry : loaded_algorithm().options.test_values) {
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

void append_program_byte(std::uint32_t a, std::uint8_t b) {
  ProgrammingState& state = programming_state();
  const LoadedAlgorithm& algorithm = loaded_algorithm();
  const std::uint32_t m = module_address_of(a);
  // After a stopping reply the error flag makes close() return false, so this byte is not stored,
  // though the bytes before it still go to the block list.
  if (!algorithm.options.test_values.empty() && check_test_values(m, b) && !close()) return;
  // Once per image byte: the routine is asked for once, not at each mask.
  const std::uint32_t routine = program_bytes_routine();
  const std::uint32_t k = algo::blocking_mask_for_address(algorithm.options, routine, m);
  // A different mask at the preceding address means that a region with another block size starts
  // here, and one buffer must not mix the two.
  if (k != algo::blocking_mask_for_address(algorithm.options, routine, m - 1) && !close()) return;
  const std::uint64_t block_size = std::uint64_t{k} + 1;
  // The larger of the two sizes, so that a flash block is gathered whole: buffer size 16 with mask
  // 63 closes at 64 bytes, which cut_into_blocks then splits into four parts.
  const std::uint64_t close_at =
      algorithm.module.buffer_size < block_size ? block_size : algorithm.module.buffer_size;
  if (state.buffer.size() >= close_at && !close()) return;
  if (state.next_expected != static_cast<std::int64_t>(a) && !state.buffer.empty() && !close()) return;
  const std::uint32_t boundary = algorithm.options.boundary_mask;
  // Bytes that differ in the masked bits may not share a buffer: with mask 0xFFFFFF00, 0x1FF and
  // 0x200 are kept apart.
  if (algorithm.options.boundary_mask_given && !state.buffer.empty() &&
      (a & boundary) != (state.buffer_start & boundary) && !close())
    return;
  // A new buffer that begins inside a flash block is filled from the block's start. With k = 7 and
  // m = 0x1005, the five bytes from 0x1000 are put in front and buffer_start becomes a - 5. This
  // follows the closing tests above because they can be what empties the buffer.
  if (state.buffer.empty() && blocking_in_force() && (m & k) != 0) {
    const std::uint32_t block_start = m & ~k;
    state.buffer_start = a - (m - block_start);
    for (std::uint32_t x = block_start; x < m && state.buffer.size() <= kFillLimit; ++x)
      state.buffer.push_back(device_byte(x));
  }
  if ((state.buffer.size() == kCloseAtFill || state.buffer.size() > kFillLimit) && !close()) return;
  store(a, b);
}

bool same_block(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t mask = block_mask(module_address_of(a));
  return (a & ~mask) == (b & ~mask);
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
  const algo::module_record& m = module();
  // Wraps for an address below the base, which is why the address itself is compared as well.
  const std::uint32_t offset = user_address - m.base_address;
  if (user_address < m.base_address || offset >= m.module_size) return false;
  const auto& ranges = loaded_algorithm().options.address_ranges;
  // An empty list puts no limit on the module; otherwise the offset must lie in one of the ranges,
  // both ends included.
  if (ranges.empty()) return true;
  for (const algo::AddressRange& range : ranges)
    if (offset >= range.start && offset <= range.end) return true;
  return false;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> module_user_ranges() {
  if (!module().module_selected) return {};
  return in_module_ranges();
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> in_module_ranges() {
  const algo::module_record& m = module();
  // Leaves before module_size - 1 could wrap to the largest address.
  if (m.module_size == 0) return {};
  const auto& ranges = loaded_algorithm().options.address_ranges;
  if (ranges.empty()) return {{m.base_address, m.base_address + (m.module_size - 1)}};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> user_ranges;
  for (const algo::AddressRange& range : ranges) {
    // Ranges are clipped to the module. With size 0x1000, the range 0x800-0x1FFF ends at 0xFFF,
    // and one that starts at 0x1000 is left out.
    if (range.start >= m.module_size) continue;
    const std::uint32_t end = range.end < m.module_size ? range.end : m.module_size - 1;
    user_ranges.push_back({m.base_address + range.start, m.base_address + end});
  }
  return user_ranges;
}

bool in_preserved_range(std::uint32_t user_address) {
  const std::uint32_t offset = user_address - module().base_address;
  for (const algo::PreserveRange& range : loaded_algorithm().options.preserve_ranges)
    if (offset >= range.start && offset <= range.end) return true;
  return false;
}

void feed_program_byte(std::uint8_t value) {
  ProgrammingState& state = programming_state();
  const std::uint32_t a = state.current_address;
  // Advanced before the filter, so a skipped byte still moves the position for the next one.
  state.current_address = a + 1;
  if (a < state.range_low || a > state.range_high || !in_module(a) ||
      (!state.program_preserved && in_preserved_range(a))) {
    // A skipped byte closes the buffer, so no block runs across an address that must not be
    // programmed.
    flush_program_buffer();
    return;
  }
  // A gap inside one flash block is filled so that the block stays in one piece. With eight-byte
  // blocks, 0x102 expected and 0x106 fed, the bytes at 0x102 to 0x105 come from pending blocks or
  // the device. A gap that leads into another block is left to append_program_byte, which closes
  // the buffer.
  if (!state.buffer.empty() && state.next_expected != static_cast<std::int64_t>(a) && blocking_in_force() &&
      state.next_expected >= 0 && same_block(a, static_cast<std::uint32_t>(state.next_expected))) {
    for (auto x = static_cast<std::uint32_t>(state.next_expected); x < a && !state.error; ++x)
      append_program_byte(x, device_byte(module_address_of(x)));
  }
  if (!state.error) append_program_byte(a, value);
}

void flush_program_buffer() {
  ProgrammingState& state = programming_state();
  // The bytes and their start are taken out before the reset, which clears the buffer and
  // overwrites buffer_start.
  std::vector<std::uint8_t> bytes = std::move(state.buffer);
  const std::uint32_t start = state.buffer_start;
  reset_buffer_state();
  if (bytes.empty()) return;
  if (blocking_in_force()) {
    // The tail is filled up to the next block boundary: five bytes from 0x1000 with mask 7 give e
    // = 0x1005, and three more are read until e is 0x1008.
    std::uint32_t e = module_address_of(start) + static_cast<std::uint32_t>(bytes.size());
    while ((e & block_mask(e)) != 0 && bytes.size() <= kFillLimit) bytes.push_back(device_byte(e++));
  }
  // Stops here because cutting by 0 would never end. The bytes are already out of the buffer and
  // are dropped, with the error flag telling the caller.
  if (module().buffer_size == 0) {
    state.error = true;
    write_status_line("");
    write_status_text("Error - the algorithm's buffer size is 0.");
    return;
  }
  cut_into_blocks(bytes, start);
}

}  // namespace kv::prog::program
