// The external part: public names (NI) with their attribute (ATI) and value
// (ASI) become global symbols; NX and WX records are passed over.
#include <algorithm>
#include <string>

#include "ieee695_attributes.h"
#include "ieee695_reader.h"
#include "kv/dbinfo/per_core.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/load/ieee695_module.h"

namespace kv::load::ieee695 {
namespace {

// Walks the external part record by record and turns public names into global debug symbols.
// read_external_part picks a helper by the byte at hand, and the Step it returns says whether to
// go on, stop or fail. The pieces of a symbol meet in shared state: name and value wait in the
// ReaderState, the attribute in a local record, and create_public_symbol joins them. The part
// pointers must already be set by the header check, so a reader that is not open is refused.
constexpr std::uint32_t kVisibleEverywhere = 0xFFFFFFFFu;

void create_public_symbol(const AttributeRecord& ati) {
  ReaderState& r = reader();
  // Leaving on a refusal matters: the address step below works on the last debug symbol, which
  // would then not be this one.
  if (!dbinfo::PUT_DEBUG_SYMBOL(static_cast<std::uint8_t>(ati.attribute),
                                dbinfo::minor_attribute_bit(dbinfo::MINOR_ATTR_NONE), ati.type_index, nullptr,
                                0, kVisibleEverywhere, static_cast<std::int32_t>(r.assigned_value), {},
                                r.name, nullptr))
    return;
  if (ati.attribute == 8 || ati.attribute == 19)
    dbinfo::PUT_DEBUG_ADDRESS(r.assigned_value, dbinfo::get_last_debug_symbol());
}

bool at_start_of_a_part() {
  const ReaderState& r = reader();
  return std::any_of(r.parts.begin(), r.parts.end(), [&](std::uint32_t part) { return part == r.position; });
}

enum class Step : std::uint8_t { record, assignment, end, failed };

Step read_assignment_record() {
  const std::uint8_t which = next_byte();
  if (which != letter('I') && which != letter('N')) return Step::end;
  step();
  step();
  if (!read_assigned_value()) return Step::failed;
  return which == letter('I') ? Step::assignment : Step::record;
}

Step read_attribute_record(AttributeRecord& ati) {
  const std::uint8_t which = next_byte();
  if (which == letter('I')) return read_ati(false, ati) ? Step::assignment : Step::failed;
  if (which == letter('N')) {
    AttributeRecord atn;
    if (!read_atn(false, atn)) return Step::failed;
    if (atn.announces_miscellaneous_records() && !skip_miscellaneous_records(atn.miscellaneous_count))
      return Step::failed;
    return Step::record;
  }
  if (which == letter('X')) {
    step();
    step();
    return skip_numbers() ? Step::record : Step::failed;
  }
  return Step::end;
}

// NI, NX and NN alike: an index and a name.
Step read_name() {
  step();
  return read_number() && read_string() ? Step::record : Step::failed;
}

}  // namespace

bool read_external_part() {
  ReaderState& r = reader();
  if (!r.open) return false;
  seek(r.parts[kExternalPart]);
  // Declared outside the loop because the attribute read in one pass is needed in a later one,
  // when the value arrives.
  AttributeRecord ati;
  bool pending = false;
  for (;;) {
    if (at_end()) return true;
    const std::size_t start = r.position;
    Step result = Step::record;
    bool assignment_kind = false;
    switch (current_byte()) {
      case kPublicName:
        result = read_name();
        pending = false;
        break;
      case kExternalName:
      case kName:
        result = read_name();
        break;
      case kWeakExternal:
        step();
        result = skip_numbers() ? Step::record : Step::failed;
        break;
      case kAssignment:
        result = read_assignment_record();
        assignment_kind = true;
        break;
      case kAttribute:
        result = read_attribute_record(ati);
        assignment_kind = true;
        break;
      default:
        // The part is left where another begins. A zero external pointer also ends here: reading
        // starts at offset 0, which equals that pointer, so a byte that opens no handled record
        // means success without symbols.
        if (at_start_of_a_part()) return true;
        write_status_line("External Section Error - Unknown Character Detected($" +
                          std::string(hex_byte(current_byte()).view()) + ").");
        fail(kIeee695BadExternalPart, "the byte $" + std::string(hex_byte(current_byte()).view()) + " " +
                                          at_offset(start) + " starts no record");
        return false;
    }
    if (result == Step::end) return true;
    if (result == Step::failed) {
      fail_record(kIeee695BadExternalPart, "external part's", start);
      return false;
    }
    if (!assignment_kind) continue;
    if (pending) {
      pending = false;
      create_public_symbol(ati);
    } else if (result == Step::assignment) {
      pending = true;
    }
  }
}

}  // namespace kv::load::ieee695
