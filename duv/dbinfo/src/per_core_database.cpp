// The per-core accessors of the database anchors, counts and dump cursors.
#include "kv/dbinfo/internal/core_instance.h"
#include "kv/dbinfo/per_core.h"

namespace kv::dbinfo {
namespace {

using internal::current_core_instance;

// The instance is looked up anew on each call, so an accessor works on whatever instance
// current_core_instance() returns at that moment. A reference kept from here does not follow a
// later change of it.
internal::DebugRecordStore& records() { return current_core_instance().records; }
internal::DumpCursors& cursors() { return current_core_instance().cursors; }

}  // namespace

debug_file_format get_debug_file_format() { return current_core_instance().format; }
void set_debug_file_format(debug_file_format format) { current_core_instance().format = format; }
debug_producer_enum get_debug_producer() { return current_core_instance().producer; }
void set_debug_producer(debug_producer_enum producer) { current_core_instance().producer = producer; }

// Walking next from this head gives the types in order of arrival, because add_type() links each
// new record behind the tail.
debug_type_record* get_type_list_head() { return records().type_head(); }
debug_address_record* get_address_list_head() { return records().address_head(); }
debug_line_record* get_line_list_head() { return records().line_head(); }
debug_symbol_record* get_symbol_list_head() { return records().symbol_head(); }
// Numbers start at 1, as put_file() hands them out. For 0 or a number above the count the result
// is null, so check it before use.
const debug_file_record* get_source_file_record(std::uint32_t number) {
  return records().files().record(number);
}
std::uint32_t get_debug_file_count() { return records().files().count(); }

// The count also supplies the arrival number of the next line record: put_line() stores the old
// value and then adds one. Setting it to 10 makes the next record arrival 10 and the count 11.
std::uint32_t get_line_record_count() { return records().counts.lines; }
void set_line_record_count(std::uint32_t count) { records().counts.lines = count; }
// put_symbol() raises this only once the record has its name, so a failed allocation is not
// counted.
std::uint32_t get_symbol_record_count() { return records().counts.symbols; }
void set_symbol_record_count(std::uint32_t count) { records().counts.symbols = count; }
std::uint32_t get_type_record_count() { return records().counts.types; }
void set_type_record_count(std::uint32_t count) { records().counts.types = count; }
// This total is held by the object-data list, apart from the byte count in the load state that
// count_loaded_object_bytes() reports.
std::uint32_t get_object_byte_count() { return current_core_instance().objects.byte_total(); }
void set_object_byte_count(std::uint32_t count) { current_core_instance().objects.set_byte_total(count); }

// A cursor is a bare position: setting one moves no record, alters no list and leaves the other
// cursors where they are.
binary_object_record* get_object_record_cursor() { return cursors().object; }
void set_object_record_cursor(binary_object_record* record) { cursors().object = record; }
debug_symbol_record* get_symbol_chain_cursor() { return cursors().symbol_chain; }
void set_symbol_chain_cursor(debug_symbol_record* record) { cursors().symbol_chain = record; }
debug_symbol_record* get_symbol_cursor() { return cursors().symbol; }
void set_symbol_cursor(debug_symbol_record* record) { cursors().symbol = record; }
debug_address_record* get_address_cursor() { return cursors().address; }
void set_address_cursor(debug_address_record* record) { cursors().address = record; }
debug_type_record* get_type_cursor() { return cursors().type; }
void set_type_cursor(debug_type_record* record) { cursors().type = record; }
debug_more_record* get_type_more_cursor() { return cursors().type_more; }
void set_type_more_cursor(debug_more_record* record) { cursors().type_more = record; }
debug_line_record* get_line_cursor() { return cursors().line; }
void set_line_cursor(debug_line_record* record) { cursors().line = record; }

}  // namespace kv::dbinfo
