// A symbol's location at a PC: its list entry, then its expressions.
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_location.h"

namespace kv::elf {
namespace {

using dbinfo::debug_symbol_record;
using dbinfo::location_list_type;

// Works out where a symbol lives at a PC. A symbol with a location list is looked up by range and
// the entry found decides the kind; otherwise the symbol's own attribute does. Either way the
// stored expressions then run, the frame base's result feeding the variable's. A default Location
// means not found, and the reason for a failed evaluation is kept in one shared value that the
// next lookup resets, so it must be read before then.
struct Location {
  bool found = false;
  std::uint32_t frame_base = 0;
  std::uint32_t address = 0;
};

ExpressionFailure& last_failure() {
  // One value for the whole program, without a lock, so it describes the latest lookup whichever
  // symbol that was for.
  static ExpressionFailure failure = ExpressionFailure::none;
  return failure;
}

Location failed(ExpressionFailure failure) {
  last_failure() = failure;
  return {};
}

// The frame base first, then the variable's place relative to it.
Location frame_relative(const dbinfo::dynamic_byte_array& frame_base_bytes,
                        const dbinfo::dynamic_byte_array& location_bytes, std::uint32_t address_size) {
  const ExpressionResult frame_base = evaluate_location_bytes(frame_base_bytes, address_size, 0);
  // A variable's expression is not run on a failed frame base, so the failure reported is the
  // frame base's own.
  if (!frame_base.ok()) return failed(frame_base.failure);
  const ExpressionResult address = evaluate_location_bytes(location_bytes, address_size, frame_base.value);
  if (!address.ok()) return failed(address.failure);
  return {true, frame_base.value, address.value};
}

Location on_its_own(const dbinfo::dynamic_byte_array& location_bytes, std::uint32_t address_size) {
  const ExpressionResult address = evaluate_location_bytes(location_bytes, address_size, 0);
  if (!address.ok()) return failed(address.failure);
  return {true, 0, address.value};
}

Location from_entry(const location_list_type& entry) {
  switch (entry.kind) {
    case dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR:
      return frame_relative(entry.frame_base_expression, entry.location_expression, entry.address_size);
    case dbinfo::MAJOR_ATTR_MULTIPLE_ADDR_VAR:
      return on_its_own(entry.location_expression, entry.address_size);
    default:
      // Other kinds have no expression to run here. The cast back to unsigned keeps the bits, so
      // addresses from 0x80000000 up survive being stored as signed.
      return {true, 0, static_cast<std::uint32_t>(entry.address)};
  }
}

const dbinfo::dynamic_byte_array& expression_of(const debug_symbol_record& symbol) {
  // The function returns a reference, so the empty array for a symbol without data must outlive
  // the call.
  static const dbinfo::dynamic_byte_array none;
  return symbol.more ? symbol.more->bytes : none;
}

const dbinfo::dynamic_byte_array& frame_base_of(const debug_symbol_record& symbol) {
  static const dbinfo::dynamic_byte_array none;
  return symbol.extra_info ? symbol.extra_info->bytes : none;
}

}  // namespace

ExpressionResult evaluate_location_bytes(const dbinfo::dynamic_byte_array& bytes, std::uint32_t address_size,
                                         std::uint32_t frame_base, bool push_initial,
                                         std::uint32_t initial_value) {
  if (bytes.empty()) return {};
  if (bytes.size() > kMaxExpressionBytes) return {0, ExpressionFailure::too_long};
  // A size that a byte cannot hold must not wrap to a valid one.
  if (address_size > 0xFF) return {0, ExpressionFailure::bad_address_size};
  return evaluate_dwarf_expression(bytes, static_cast<std::uint8_t>(address_size), frame_base, push_initial,
                                   initial_value);
}

// Needs the list in ascending order with inclusive ranges. If ranges overlap, the entry probed
// first wins, not the earliest. With ranges 0x10-0x1F, 0x20-0x2F and 0x40-0x4F, PC 0x30 probes the
// second, then the third, then finds low above high and answers false.
bool find_location_entry(std::size_t& index, std::uint32_t pc, const dbinfo::dyn_location_list_array& list) {
  index = 0;
  if (list.empty()) return false;
  std::size_t low = 0;
  std::size_t high = list.size() - 1;
  while (low <= high) {
    const std::size_t middle = low + (high - low) / 2;
    const location_list_type& entry = list[middle];
    if (entry.range_start <= pc && pc <= entry.range_end) {
      index = middle;
      return true;
    }
    if (entry.range_start > pc) {
      // The index is unsigned, so taking 1 from 0 would wrap to a huge high bound and the search
      // would leave the list.
      if (middle == 0) return false;
      high = middle - 1;
    } else {
      if (middle == list.size() - 1) return false;
      low = middle + 1;
    }
  }
  return false;
}

bool resolve_symbol_location(std::uint32_t pc, const debug_symbol_record& symbol, std::uint32_t& frame_base,
                             std::uint8_t& storage_kind, std::uint32_t& address) {
  // Returns before any output or the recorded failure is touched.
  if (dbinfo::get_debug_file_format() != dbinfo::debug_file_format::ELFDWARF) return false;
  last_failure() = ExpressionFailure::none;
  frame_base = 0;
  storage_kind = symbol.major_attribute;
  Location location;
  if (!symbol.location_list.empty()) {
    std::size_t index = 0;
    if (!find_location_entry(index, pc, symbol.location_list)) {
      // The recorded failure stays at none here, which tells a PC outside the listed ranges from
      // an expression that failed.
      address = 0;
      return false;
    }
    const location_list_type& entry = symbol.location_list[index];
    storage_kind = static_cast<std::uint8_t>(entry.kind);
    location = from_entry(entry);
  } else {
    const std::uint32_t size = symbol.more ? symbol.more->address_size : 0;
    switch (symbol.major_attribute) {
      case dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR:
        location = frame_relative(frame_base_of(symbol), expression_of(symbol), size);
        break;
      case dbinfo::MAJOR_ATTR_MULTIPLE_ADDR_VAR:
        location = on_its_own(expression_of(symbol), size);
        break;
      default:
        // The address is left as the caller passed it, while the frame base is already 0 and the
        // kind is the symbol's.
        return true;
    }
  }
  if (!location.found) {
    address = 0;
    return false;
  }
  frame_base = location.frame_base;
  address = location.address;
  return true;
}

ExpressionFailure last_location_failure() { return last_failure(); }
void clear_last_location_failure() { last_failure() = ExpressionFailure::none; }

}  // namespace kv::elf
