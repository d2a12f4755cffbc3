// PUT_DEBUG_TYPE and PUT_DEBUG_TYPE_EXTENDED: the type list.
#include <new>

#include "kv/dbinfo/debug_text.h"
#include "kv/dbinfo/internal/debug_record_store.h"
#include "kv/dbinfo/type_names.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "store_trace.h"

namespace kv::dbinfo::internal {
namespace {

// The record keeps copies of what its type code uses; all else stays 0 or empty.
void fill_extension(debug_more_record& more, std::uint32_t code, const debug_more_record& values) {
  // Copied for every code first; the qualifier and type_name cases take it back to 0 below.
  more.byte_size = values.byte_size;
  switch (code) {
    case type_code::enumeration:
      more.enum_values = values.enum_values;
      more.names = values.names;
      break;
    case type_code::array:
      more.element_type = values.element_type;
      more.dimension_is_variable = values.dimension_is_variable;
      more.total_size = values.total_size;
      more.names = values.names;
      more.member_types = values.member_types;
      break;
    // A structure takes its member locations and then everything a union takes. The fall-through
    // is needed, or its names, member types and bit fields would stay empty.
    case type_code::structure:
      more.member_locations = values.member_locations;
      [[fallthrough]];
    case type_code::union_of_members:
      more.names = values.names;
      more.member_types = values.member_types;
      more.member_bit_sizes = values.member_bit_sizes;
      more.member_bit_offsets = values.member_bit_offsets;
      break;
    case type_code::qualifier:
    case type_code::type_name:
      // These two codes carry no size of their own. Given a byte size of 4, the record ends with 0
      // but still takes the referenced type from the shared pointer case below.
      more.byte_size = 0;
      [[fallthrough]];
    case type_code::small_pointer:
    case type_code::large_pointer:
      more.referenced_type = values.referenced_type;
      break;
    case type_code::procedure:
      more.return_type = values.return_type;
      break;
    // Other codes keep just the byte size; their decoded fields are not copied.
    default:
      break;
  }
}

void trace_type(const debug_type_record& record) {
  debugtext_writeln("Debug Type: Name = " + record.name);
  // The name lookup takes 16 bits, so only the low half of the code selects the name, while the
  // hex number shows all of it.
  debugtext_writeln("Debug Type: Type = $" + hex_long(record.type_code) + "(" +
                    get_type_name(static_cast<std::uint16_t>(record.type_code)) + ")");
  debugtext_writeln("Debug Type: Number = $" + hex_long(record.type_number));
  debugtext_writeln("Debug Type: More Length = $" + hex_word(record.more->length()));
  if (!record.more->bytes.empty()) trace_bytes("Debug Type: More Bytes = $", record.more->bytes);
}

}  // namespace

// Null means that no type with this number was stored. If several share the number, the first one
// stored is returned.
debug_type_record* DebugRecordStore::find_type(std::uint32_t type_number) const {
  const auto found = first_type_by_number_.find(type_number);
  return found != first_type_by_number_.end() ? found->second : nullptr;
}

bool DebugRecordStore::put_type(std::string_view name, std::uint32_t type_number, std::uint32_t type_code,
                                std::span<const std::uint8_t> extension_bytes) {
  return add_type(name, type_number, type_code, extension_bytes, nullptr);
}

bool DebugRecordStore::put_type_extended(std::string_view name, std::uint32_t type_number,
                                         std::uint32_t type_code, const debug_more_record& extension) {
  // Passes the extension twice: its raw bytes as the span and the whole record as the source of
  // the decoded fields.
  return add_type(name, type_number, type_code, extension.bytes, &extension);
}

// Shared by both ways of adding a type; null values mean that only raw bytes were given.
// Everything that may run out of memory is done before the count and the chain are touched, so a
// failed call leaves both as they were.
bool DebugRecordStore::add_type(std::string_view name, std::uint32_t type_number, std::uint32_t type_code,
                                std::span<const std::uint8_t> extension_bytes,
                                const debug_more_record* values) {
  DebugTextRoutine routine("PUT_DEBUG_TYPE:");
  debug_type_record* record = nullptr;
  try {
    // The map and the chain keep pointers to this element, so type_records_ must be a container
    // that does not move its elements when it grows.
    record = &type_records_.emplace_back();
  } catch (const std::bad_alloc&) {
    if (debugtext_on()) debugtext_writeln("Error - During Memory Allocation of debug_type_new.");
    return false;
  }
  try {
    record->name = name.substr(0, kMaxNameLength);
    record->more = std::make_unique<debug_more_record>();
    // The raw bytes are copied here for both callers, since fill_extension() does not handle them.
    record->more->bytes.assign(extension_bytes.begin(), extension_bytes.end());
    if (values != nullptr) fill_extension(*record->more, type_code, *values);
    // try_emplace() leaves an existing entry alone, so a second type numbered 5 joins the chain
    // but find_type(5) still gives the first. It is the last step that can fail, so the map never
    // keeps a pointer to the record removed below.
    first_type_by_number_.try_emplace(type_number, record);
  } catch (const std::bad_alloc&) {
    // The record is not in the chain yet, so dropping it from storage undoes the call.
    type_records_.pop_back();
    // The extended call reports on the status line whether or not debug text is on; the raw call
    // reports in the debug text only.
    if (values != nullptr) {
      write_status_line("ERROR - Out of Memory");
    } else if (debugtext_on()) {
      debugtext_writeln("Error - During Memory Allocation of debug_more_new.");
    }
    return false;
  }
  // Done before the trace, so the length and bytes shown there are those that were kept.
  limit_extension_bytes(record->more->bytes, record->name);
  ++counts.types;
  record->type_number = type_number;
  record->type_code = type_code;
  if (debugtext_on()) trace_type(*record);
  // With an empty chain the record becomes the head, otherwise it goes behind the current tail.
  // The tail must move only after that link is set, or the new record would point to itself and
  // the chain would lose it.
  const bool first = type_head_ == nullptr;
  (first ? type_head_ : type_tail_->next) = record;
  type_tail_ = record;
  if (debugtext_on()) {
    if (first) debugtext_writeln("Note - This is the first created debug type record.");
    debugtext_writeln("Success.");
  }
  return true;
}

}  // namespace kv::dbinfo::internal
