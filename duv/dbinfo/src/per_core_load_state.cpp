// The per-core accessors of the load state.
#include <algorithm>
#include <utility>

#include "kv/dbinfo/internal/core_instance.h"
#include "kv/dbinfo/per_core.h"

namespace kv::dbinfo {
namespace {

internal::LoadState& load() { return internal::current_core_instance().load; }

}  // namespace

// The result refers to the stored string itself, so a later set_load_file_filter() changes what
// the caller sees. Copy it if the old filter is still needed.
const std::string& get_load_file_filter() { return load().file_filter; }
// Taking the string by value lets a caller pass a temporary that is then moved into place.
void set_load_file_filter(std::string filter) { load().file_filter = std::move(filter); }
bool get_debug_info_loaded() { return load().debug_info_loaded; }
void set_debug_info_loaded(bool loaded) { load().debug_info_loaded = loaded; }
bool get_set_pc_on_load() { return load().set_pc_on_load; }
void set_set_pc_on_load(bool on) { load().set_pc_on_load = on; }
bool get_load_dump_enabled() { return load().load_dump_enabled; }
void set_load_dump_enabled(bool on) { load().load_dump_enabled = on; }
// count_loaded_object_records() reports this number only while the object-data list has a first
// record; this getter returns it regardless.
std::uint32_t get_load_record_count() { return load().record_count; }
void set_load_record_count(std::uint32_t count) { load().record_count = count; }
std::uint32_t get_load_byte_count() { return load().byte_count; }
void set_load_byte_count(std::uint32_t count) { load().byte_count = count; }
std::uint32_t get_object_address_space() { return load().object_address_space; }
void set_object_address_space(std::uint32_t space) { load().object_address_space = space; }
// The length is stored apart from the block bytes. Setting it neither clears nor cuts the data, so
// length, address and data must be set together to describe one block.
std::uint16_t get_object_block_length() { return load().block_length; }
void set_object_block_length(std::uint16_t length) { load().block_length = length; }
std::uint32_t get_object_block_address() { return load().block_address; }
void set_object_block_address(std::uint32_t address) { load().block_address = address; }

// Copies the whole stored block whatever the block length says. With a length of 16 the caller
// still needs a buffer of kMaxObjectBlockBytes, and only the first 16 bytes belong to the block.
// The fixed extent of the span puts that size into the type.
void get_object_block_data(std::span<std::uint8_t, kMaxObjectBlockBytes> data) {
  std::ranges::copy(load().block_data, data.begin());
}

// Replaces the full block, so a shorter one has to be passed in a buffer of full size, with its
// real length set through set_object_block_length().
void set_object_block_data(std::span<const std::uint8_t, kMaxObjectBlockBytes> data) {
  std::ranges::copy(data, load().block_data.begin());
}

std::uint16_t get_load_module() { return load().module; }
void set_load_module(std::uint16_t module) { load().module = module; }
std::uint8_t get_load_module_count() { return load().module_count; }
void set_load_module_count(std::uint8_t count) { load().module_count = count; }
// Returned by value, so the caller's text stays the same when the name is set again.
ShortStr255 get_load_format_name() { return load().format_name; }
void set_load_format_name(std::string_view name) { load().format_name = name; }
// Code and text are independent: setting the code to 0 leaves the old text in place until it is
// set too.
std::uint8_t get_load_error_code() { return load().error_code; }
void set_load_error_code(std::uint8_t code) { load().error_code = code; }
ShortStr255 get_load_error_text() { return load().error_text; }
void set_load_error_text(std::string_view text) { load().error_text = text; }
ShortStr255 get_load_file_name() { return load().file_name; }
void set_load_file_name(std::string_view name) { load().file_name = name; }
bool get_srecord_checksum_skipped() { return load().srecord_checksum_skipped; }
void set_srecord_checksum_skipped(bool skipped) { load().srecord_checksum_skipped = skipped; }
bool get_intel_hex_checksum_skipped() { return load().intel_hex_checksum_skipped; }
void set_intel_hex_checksum_skipped(bool skipped) { load().intel_hex_checksum_skipped = skipped; }

}  // namespace kv::dbinfo
