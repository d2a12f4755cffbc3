/*
 * Maps each TrimField to its extended-float field in the interface-state record, so that get_trim
 * and set_trim can convert to and from long double through one shared lookup.
 */
#include "kv/session/option_fields.h"

namespace kv::session {

kv_extended_float& trim_field(vesk_data_struct& s, TrimField field) {
  switch (field) {
    case TrimField::value:
      return s.field_364;
    case TrimField::reference:
      return s.trim_reference_frequency;
    case TrimField::range_high:
      return s.field_384;
    case TrimField::range_low:
      return s.field_394;
    case TrimField::value_to_program:
      return s.field_404;
    case TrimField::requested_frequency:
      // Leaves the switch for the return below, which also serves a value outside the enumeration.
      break;
  }
  return s.trim_target_frequency;
}

long double get_trim(vesk_data_struct& s, TrimField field) { return long_double_of(trim_field(s, field)); }

void set_trim(vesk_data_struct& s, TrimField field, long double value) {
  trim_field(s, field) = extended_float_of(value);
}

}  // namespace kv::session
