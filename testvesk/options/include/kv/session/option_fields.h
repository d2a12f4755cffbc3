// The programming options in the interface-state record, by name. The
// record's layout is the one of kv/host_records.h; these are the fields the
// session library's options use there. Where the layout names a field only
// by its offset, the field's meaning follows the order in which the record's
// owner lists them around the offsets already fixed (374 trim reference, 414
// requested trim frequency): 364 trim value, 384 trim range high, 394 trim
// range low, 404 trim value to program; 424 use-alternative-algorithm flag,
// 426 its path, 938 algorithm index, 939 erase-without-asking, 940 EEPROM
// range, 941 flash-programming dialog; 335 auto-sync, 363 trim possible;
// the status text is the short string at 1.
#pragma once

#include <array>
#include <cstdint>

#include "kv/host_record_binding.h"
#include "kv/host_records.h"

namespace kv::session {

inline kv_short_string_255& status_text(vesk_data_struct& s) { return s.architecture_name; }
inline std::uint8_t& auto_sync(vesk_data_struct& s) { return s.field_335; }
inline std::uint8_t& trim_possible(vesk_data_struct& s) { return s.field_363; }
inline std::uint8_t& use_alternative_algorithm(vesk_data_struct& s) { return s.field_424; }
inline kv_short_string_255& alternative_algorithm_path(vesk_data_struct& s) { return s.field_426; }
inline std::uint8_t& algorithm_index(vesk_data_struct& s) { return s.field_938; }
inline std::uint8_t& erase_without_asking(vesk_data_struct& s) { return s.field_939; }
inline std::uint8_t& eeprom_range_active(vesk_data_struct& s) { return s.field_940; }
inline std::uint8_t& flash_programming_dialog(vesk_data_struct& s) { return s.field_941; }

// The six 80-bit values, as long double.
enum class TrimField { value, reference, range_high, range_low, value_to_program, requested_frequency };
kv_extended_float& trim_field(vesk_data_struct& s, TrimField field);
long double get_trim(vesk_data_struct& s, TrimField field);
void set_trim(vesk_data_struct& s, TrimField field, long double value);

// Entries 1..7 of the preserve-range array (1..3 the preserve ranges, 4 the
// EEPROM range). Without an array in the record the entries are a scratch
// copy that starts at zero and goes nowhere.
class PreserveRanges {
 public:
  explicit PreserveRanges(vesk_data_struct& s)
      : ranges_(s.preserve_ranges ? s.preserve_ranges : scratch_.data()) {}
  vesk_preserve_range_type& operator[](int entry) { return ranges_[entry - 1]; }

 private:
  std::array<vesk_preserve_range_type, 7> scratch_{};
  vesk_preserve_range_type* ranges_;
};
inline constexpr int kEepromRangeEntry = 4;

}  // namespace kv::session
