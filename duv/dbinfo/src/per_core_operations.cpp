// The per-core entries of the object-data list and the record store.
#include "kv/dbinfo/internal/core_instance.h"
#include "kv/dbinfo/per_core.h"

namespace kv::dbinfo {
namespace {

using internal::current_core_instance;

internal::DebugRecordStore& records() { return current_core_instance().records; }

}  // namespace

// The result is the list's own answer and is passed on unchanged, so the caller has to look at it
// to learn of a refusal.
bool PUT_OBJECT_RECORD(std::uint32_t address, std::span<const std::uint8_t> data) {
  return current_core_instance().objects.put(address, data);
}

binary_object_record* first_object_record() { return current_core_instance().objects.first(); }

void rewind_object_records() { current_core_instance().objects.rewind(); }

// Address, length and data are filled in through the arguments. The fixed extent makes the caller
// supply room for the largest block, whatever the length of the record that is read.
bool next_object_record(std::uint32_t& address, std::uint16_t& length,
                        std::span<std::uint8_t, kMaxObjectBlockBytes> data) {
  return current_core_instance().objects.next(address, length, data);
}

// Takes the number from the load state instead of walking the list. The test for a first record
// keeps a count left from an earlier load from being reported once the list is empty: a stored
// count of 12 with no records gives 0.
std::uint32_t count_loaded_object_records() {
  internal::CoreInstance& instance = current_core_instance();
  return instance.objects.first() != nullptr ? instance.load.record_count : 0;
}

// The same rule for bytes: the stored load count is used, not the list's byte total, and an empty
// list gives 0.
std::uint32_t count_loaded_object_bytes() {
  internal::CoreInstance& instance = current_core_instance();
  return instance.objects.first() != nullptr ? instance.load.byte_count : 0;
}

void clear_object_records() { current_core_instance().clear_object_records(); }

// Only the total goes back to 0; the records stay in the list, and so does the byte count in the
// load state.
void reset_object_byte_total() { current_core_instance().objects.set_byte_total(0); }

// Stores the raw extension bytes only. The decoded fields of the extension keep their defaults, as
// add_type() gets no values to copy from.
bool PUT_DEBUG_TYPE(std::string_view name, std::uint32_t type_number, std::uint32_t type_code,
                    std::span<const std::uint8_t> extension_bytes) {
  return records().put_type(name, type_number, type_code, extension_bytes);
}

// Besides the raw bytes, this copies the decoded fields that belong to the type code. The caller
// keeps its own extension.
bool PUT_DEBUG_TYPE_EXTENDED(std::string_view name, std::uint32_t type_number, std::uint32_t type_code,
                             const debug_more_record& extension) {
  return records().put_type_extended(name, type_number, type_code, extension);
}

std::uint32_t PUT_DEBUG_FILE(std::string_view name, bool search) { return records().put_file(name, search); }

// No search is made, so adding a name twice gives two entries with different numbers; a later
// search finds the lower one.
bool add_debug_file(std::string_view name) { return PUT_DEBUG_FILE(name, false) > 0; }

bool PUT_DEBUG_LINE(std::uint32_t address, std::uint32_t file_number, std::int32_t line_number) {
  return records().put_line(address, file_number, line_number);
}

// The extension, location list and extra info are handed over for good. The two owning pointers
// are empty for the caller afterwards even when the result is false.
bool PUT_DEBUG_SYMBOL(std::uint8_t major_attribute, debug_symbol_minor_attribute_type minor_attribute,
                      std::uint32_t type_number, std::unique_ptr<debug_more_record> more,
                      std::uint32_t scope_start, std::uint32_t scope_end, std::int32_t address,
                      dyn_location_list_array location_list, std::string_view name,
                      std::unique_ptr<extra_info_record> extra_info) {
  return records().put_symbol(major_attribute, minor_attribute, type_number, std::move(more), scope_start,
                              scope_end, address, std::move(location_list), name, std::move(extra_info));
}

// The index entry keeps the symbol pointer and makes no copy, so the symbol must outlive the
// entry. A null symbol is refused with false.
bool PUT_DEBUG_ADDRESS(std::uint32_t address, debug_symbol_record* symbol) {
  return records().put_address(address, symbol);
}

// put_symbol() clears this before it allocates, so after a failed call it does not point to an
// older symbol.
debug_symbol_record* get_last_debug_symbol() { return records().last_symbol(); }

void reset_debug_record_counts() { records().reset_counts(); }

std::uint32_t clear_debug_records() { return current_core_instance().clear_debug_records(); }

}  // namespace kv::dbinfo
