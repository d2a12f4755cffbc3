// The per-core entries of the debug-information database. Each call picks
// the instance of the current debug-information core (get_debug_info_core)
// and does exactly one thing in it: every core has its own instance, so a
// load on one core never touches another's records.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kv/dbinfo/debug_records.h"
#include "kv/short_str.h"

namespace kv::dbinfo {

// Object data.
// Adds the bytes as a block (more than 256 go in consecutive blocks of 256).
// False when memory runs out.
bool PUT_OBJECT_RECORD(std::uint32_t address, std::span<const std::uint8_t> data);
// The lowest block (sorting first when blocks came out of order), or nil.
binary_object_record* first_object_record();
void rewind_object_records();
bool next_object_record(std::uint32_t& address, std::uint16_t& length,
                        std::span<std::uint8_t, kMaxObjectBlockBytes> data);
// The load's block and byte counts, 0 while the list is empty.
std::uint32_t count_loaded_object_records();
std::uint32_t count_loaded_object_bytes();
void clear_object_records();
void reset_object_byte_total();

// Debug records.
bool PUT_DEBUG_TYPE(std::string_view name, std::uint32_t type_number, std::uint32_t type_code,
                    std::span<const std::uint8_t> extension_bytes);
// The record keeps the extension's bytes and copies of the fields that its
// type code uses (the address size is for symbols and stays 0).
bool PUT_DEBUG_TYPE_EXTENDED(std::string_view name, std::uint32_t type_number, std::uint32_t type_code,
                             const debug_more_record& extension);
// The file's number (from 1); with `search` the number of an equal name
// already stored. 0 when it cannot be stored (the table holds 20000).
std::uint32_t PUT_DEBUG_FILE(std::string_view name, bool search);
bool add_debug_file(std::string_view name);
bool PUT_DEBUG_LINE(std::uint32_t address, std::uint32_t file_number, std::int32_t line_number);
// The record owns the extension, the location list and the extra
// information from now on.
bool PUT_DEBUG_SYMBOL(std::uint8_t major_attribute, debug_symbol_minor_attribute_type minor_attribute,
                      std::uint32_t type_number, std::unique_ptr<debug_more_record> more,
                      std::uint32_t scope_start, std::uint32_t scope_end, std::int32_t address,
                      dyn_location_list_array location_list, std::string_view name,
                      std::unique_ptr<extra_info_record> extra_info);
bool PUT_DEBUG_ADDRESS(std::uint32_t address, debug_symbol_record* symbol);
debug_symbol_record* get_last_debug_symbol();
void reset_debug_record_counts();
// Frees every file, type, line, symbol and address record of the core, in
// list or tree form; returns the number of source-file names freed (the load
// front end's count of source names drops by as many).
std::uint32_t clear_debug_records();

// Database anchors, counts and dump cursors. The list heads give the lists
// in their order.
debug_file_format get_debug_file_format();
void set_debug_file_format(debug_file_format format);
debug_producer_enum get_debug_producer();
void set_debug_producer(debug_producer_enum producer);
debug_type_record* get_type_list_head();
// Nil while the kind is in tree form (kv/dbinfo/record_trees.h).
debug_address_record* get_address_list_head();
debug_line_record* get_line_list_head();
debug_symbol_record* get_symbol_list_head();
const debug_file_record* get_source_file_record(std::uint32_t number);
std::uint32_t get_debug_file_count();
std::uint32_t get_line_record_count();
void set_line_record_count(std::uint32_t count);
std::uint32_t get_symbol_record_count();
void set_symbol_record_count(std::uint32_t count);
std::uint32_t get_type_record_count();
void set_type_record_count(std::uint32_t count);
std::uint32_t get_object_byte_count();
void set_object_byte_count(std::uint32_t count);
binary_object_record* get_object_record_cursor();
void set_object_record_cursor(binary_object_record* record);
debug_symbol_record* get_symbol_chain_cursor();
void set_symbol_chain_cursor(debug_symbol_record* record);
debug_symbol_record* get_symbol_cursor();
void set_symbol_cursor(debug_symbol_record* record);
debug_address_record* get_address_cursor();
void set_address_cursor(debug_address_record* record);
debug_type_record* get_type_cursor();
void set_type_cursor(debug_type_record* record);
debug_more_record* get_type_more_cursor();
void set_type_more_cursor(debug_more_record* record);
debug_line_record* get_line_cursor();
void set_line_cursor(debug_line_record* record);

// Load state.
const std::string& get_load_file_filter();
void set_load_file_filter(std::string filter);
bool get_debug_info_loaded();
void set_debug_info_loaded(bool loaded);
bool get_set_pc_on_load();
void set_set_pc_on_load(bool on);
bool get_load_dump_enabled();
void set_load_dump_enabled(bool on);
std::uint32_t get_load_record_count();
void set_load_record_count(std::uint32_t count);
std::uint32_t get_load_byte_count();
void set_load_byte_count(std::uint32_t count);
std::uint32_t get_object_address_space();
void set_object_address_space(std::uint32_t space);
std::uint16_t get_object_block_length();
void set_object_block_length(std::uint16_t length);
std::uint32_t get_object_block_address();
void set_object_block_address(std::uint32_t address);
// All 256 bytes of the staged block, whatever its length.
void get_object_block_data(std::span<std::uint8_t, kMaxObjectBlockBytes> data);
void set_object_block_data(std::span<const std::uint8_t, kMaxObjectBlockBytes> data);
std::uint16_t get_load_module();
void set_load_module(std::uint16_t module);
std::uint8_t get_load_module_count();
void set_load_module_count(std::uint8_t count);
ShortStr255 get_load_format_name();
void set_load_format_name(std::string_view name);
std::uint8_t get_load_error_code();
void set_load_error_code(std::uint8_t code);
ShortStr255 get_load_error_text();
void set_load_error_text(std::string_view text);
ShortStr255 get_load_file_name();
void set_load_file_name(std::string_view name);
bool get_srecord_checksum_skipped();
void set_srecord_checksum_skipped(bool skipped);
bool get_intel_hex_checksum_skipped();
void set_intel_hex_checksum_skipped(bool skipped);

// Evaluation state.
std::uint8_t get_small_pointer_size();
void set_small_pointer_size(std::uint8_t size);
std::uint8_t get_large_pointer_size();
void set_large_pointer_size(std::uint8_t size);
bool get_symbol_lookup_trace();
void set_symbol_lookup_trace(bool on);
bool get_symbol_out_of_scope();
void set_symbol_out_of_scope(bool out_of_scope);
bool get_first_lookup_out_of_scope();
void set_first_lookup_out_of_scope(bool out_of_scope);
bool get_second_lookup_out_of_scope();
void set_second_lookup_out_of_scope(bool out_of_scope);
bool get_argument_is_number();
void set_argument_is_number(bool is_number);
void set_eval_symbol(debug_symbol_record* symbol);
debug_symbol_record* get_map_symbol();
void set_map_symbol(debug_symbol_record* symbol);
std::uint32_t get_eval_location();
void set_eval_location(std::uint32_t location);
std::uint32_t get_eval_type();
void set_eval_type(std::uint32_t type);
debug_more_record* get_eval_type_extension();
void set_eval_type_extension(debug_more_record* extension);
debug_type_record* get_eval_type_record();
void set_eval_type_record(debug_type_record* record);
void set_eval_location_kind(std::uint8_t kind);
std::uint8_t get_eval_class();
void set_eval_class(std::uint8_t eval_class);
Symbol_display_object_type get_eval_display_kind();
void set_eval_display_kind(Symbol_display_object_type kind);

}  // namespace kv::dbinfo
