// Memory operations of the dispatch: the current core's invalid ranges are
// tested before anything reaches the family, so forbidden bytes are never
// accessed on the target.
#include <algorithm>

#include "dispatch_ops.h"
#include "kv/arm/shift_queue.h"

namespace kv::arm {

using arm_detail::family_having;
using arm_detail::KindOperation;

namespace {

// Both ends are inclusive and held in 64 bits, so last + 1 stays a true address even when a range
// ends at 0xFFFFFFFF; in 32 bits it would wrap to 0.
struct Range {
  std::uint64_t first;
  std::uint64_t last;
};

// The loops below number the ranges from 1 up to and including this count, so entry 0 of the array
// is not consulted. The clamp keeps a negative or oversized setting from driving them out of
// bounds; a negative count means no ranges.
std::int32_t invalid_range_count() {
  return std::clamp<std::int32_t>(current_core_settings().num_invalid_ranges, 0,
                                  static_cast<std::int32_t>(kMaxInvalidRanges));
}

// The DDF keeps the ends in signed fields; they are addresses.
Range invalid_range(std::int32_t m) {
  const addr_range_endpoints& r = current_core_settings().invalid_ranges[static_cast<std::size_t>(m)];
  // The step through uint32_t matters: widening a negative signed field directly to 64 bits would
  // sign-extend it, so 0xE0000000 would become 0xFFFFFFFFE0000000 and match no 32-bit address.
  return {static_cast<std::uint32_t>(r.begin), static_cast<std::uint32_t>(r.end)};
}

bool in_invalid_range(std::uint64_t address) {
  for (std::int32_t m = 1; m <= invalid_range_count(); ++m) {
    const Range r = invalid_range(m);
    if (r.first <= address && address <= r.last) return true;
  }
  return false;
}

// The first address after the forbidden run starting at `address`.
std::uint64_t end_of_forbidden_run(std::uint64_t address) {
  // Ranges may be unsorted, overlap or touch, so the passes repeat until one of them moves
  // nothing. With 0x2000..0x2FFF listed before 0x1000..0x1FFF, a start of 0x1000 reaches 0x2000 in
  // the first pass and 0x3000 in the second, and the third ends the loop. An address outside the
  // ranges comes back unchanged.
  std::uint64_t end = address;
  for (bool grown = true; grown;) {
    grown = false;
    for (std::int32_t m = 1; m <= invalid_range_count(); ++m) {
      const Range r = invalid_range(m);
      if (r.first <= end && end <= r.last) {
        end = r.last + 1;
        grown = true;
      }
    }
  }
  return end;
}

// The first forbidden address in [address, limit), or limit.
std::uint64_t start_of_next_forbidden(std::uint64_t address, std::uint64_t limit) {
  std::uint64_t next = limit;
  for (std::int32_t m = 1; m <= invalid_range_count(); ++m) {
    const Range r = invalid_range(m);
    // Ranges that end before the address are skipped. One that already covers it yields the
    // address itself rather than its own lower start, so the result never lies behind the caller's
    // position.
    if (r.last >= address && r.first < next) next = std::max(r.first, address);
  }
  return next;
}

// Calls `permitted(offset, length)` for each permitted run of the block and
// `forbidden(offset, length)` for each forbidden one, in address order.
template <typename Permitted, typename Forbidden>
void split_block(std::uint32_t address, std::uint32_t count, Permitted permitted, Forbidden forbidden) {
  // The limit is exclusive and 64 bits wide, so a block that ends at the top of the address space
  // gets 0x100000000 instead of 0. For address 0x1000, count 0x100 and a forbidden 0x1040..0x107F,
  // the calls are permitted(0, 0x40), forbidden(0x40, 0x40) and permitted(0x80, 0x80).
  const std::uint64_t limit = std::uint64_t{address} + count;
  for (std::uint64_t at = address; at < limit;) {
    const auto offset = static_cast<std::uint32_t>(at - address);
    if (in_invalid_range(at)) {
      const std::uint64_t end = std::min(end_of_forbidden_run(at), limit);
      forbidden(offset, static_cast<std::uint32_t>(end - at));
      at = end;
    } else {
      // This address was just found permitted, so the next forbidden one lies beyond it and the
      // loop moves on by at least one byte.
      const std::uint64_t end = start_of_next_forbidden(at, limit);
      permitted(offset, static_cast<std::uint32_t>(end - at));
      at = end;
    }
  }
}

// A hit sets memory_error_flag; the caller then leaves the target alone.
bool refuse(std::uint32_t address) {
  if (!arm_is_invalid_address(address)) return false;
  set_memory_error_flag(true);
  return true;
}

}  // namespace

bool arm_is_invalid_address(std::uint32_t address) { return in_invalid_range(address); }

bool arm_range_touches_invalid(std::uint32_t address, std::uint32_t count) {
  // An empty block touches nothing, even when its address is forbidden; without this test the
  // membership check below would say otherwise.
  if (count == 0) return false;
  const std::uint64_t limit = std::uint64_t{address} + count;
  return in_invalid_range(address) || start_of_next_forbidden(address, limit) < limit;
}

std::uint32_t arm_read_data_long(std::uint32_t address) {
  // A refused read gives 0, which a real read can give too; memory_error_flag is what tells the
  // two apart.
  if (refuse(address)) return 0;
  return current_core_family().read_data_long(address);
}
std::uint32_t arm_fetch_data_long(std::uint32_t address) { return arm_read_data_long(address); }
std::uint16_t arm_read_data_word(std::uint32_t address) {
  if (refuse(address)) return 0;
  return current_core_family().read_data_word(address);
}
std::uint8_t arm_read_data_byte(std::uint32_t address) {
  if (refuse(address)) return 0;
  return current_core_family().read_data_byte(address);
}
std::uint64_t arm_read_data_doublelong(std::uint32_t address) {
  if (refuse(address)) return 0;
  // Not every kind of core has a 64-bit access, so the family is picked by operation here, and a
  // kind that lacks it gets the default behaviour.
  return family_having(KindOperation::data_doublelong).read_data_doublelong(address);
}

void arm_write_data_long(std::uint32_t address, std::uint32_t value) {
  if (!refuse(address)) current_core_family().write_data_long(address, value);
}
void arm_write_data_word(std::uint32_t address, std::uint16_t value) {
  if (!refuse(address)) current_core_family().write_data_word(address, value);
}
void arm_write_data_byte(std::uint32_t address, std::uint8_t value) {
  if (!refuse(address)) current_core_family().write_data_byte(address, value);
}
void arm_write_data_doublelong(std::uint32_t address, std::uint64_t value) {
  if (!refuse(address)) family_having(KindOperation::data_doublelong).write_data_doublelong(address, value);
}

void arm_read_prog_word(std::uint32_t address) {
  if (!refuse(address)) {
    current_core_family().read_prog_word(address);
    return;
  }
  // The function returns nothing, so a refusal clears the DAP read value; otherwise the word of an
  // earlier read could be taken for this one.
  set_dap_read_value(0);
}
void arm_write_prog_word(std::uint32_t address, std::uint16_t value) {
  if (!refuse(address)) current_core_family().write_prog_word(address, value);
}
std::uint32_t arm_read_prog_long(std::uint32_t address) {
  if (refuse(address)) return 0;
  return current_core_family().read_prog_long(address);
}

void arm_put_data_byte_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) {
  // A block whose first address is forbidden is dropped whole, later permitted bytes included. The
  // split further down serves just the blocks that begin on a permitted address.
  if (refuse(address)) return;
  if (!arm_range_touches_invalid(address, count)) {
    current_core_family().put_data_byte_block(address, count, bytes);
    return;
  }
  // The permitted runs are still written, each with its own slice of the source, and each
  // forbidden run raises the error flag in place of a write.
  split_block(
      address, count,
      [&](std::uint32_t offset, std::uint32_t length) {
        current_core_family().put_data_byte_block(address + offset, length, bytes + offset);
      },
      [](std::uint32_t, std::uint32_t) { set_memory_error_flag(true); });
}

bool arm_get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t access_size,
                        std::uint8_t* bytes, std::uint8_t* error_flags) {
  // On this path the data buffer is left as it was; the optional per-byte error flags are all set
  // to 1.
  if (refuse(address)) {
    if (error_flags) std::fill_n(error_flags, count, std::uint8_t{1});
    return false;
  }
  if (!arm_range_touches_invalid(address, count))
    return current_core_family().get_data_block(address, count, access_size, bytes, error_flags);
  // The results of the partial reads are not collected because the answer is false in any case
  // once a forbidden run exists. The forbidden bytes read as 0 with their error flag set, and the
  // same offset indexes both buffers.
  split_block(
      address, count,
      [&](std::uint32_t offset, std::uint32_t length) {
        current_core_family().get_data_block(address + offset, length, access_size, bytes + offset,
                                             error_flags ? error_flags + offset : nullptr);
      },
      [&](std::uint32_t offset, std::uint32_t length) {
        std::fill_n(bytes + offset, length, std::uint8_t{0});
        if (error_flags) std::fill_n(error_flags + offset, length, std::uint8_t{1});
      });
  set_memory_error_flag(true);
  return false;
}

}  // namespace kv::arm
