// The debug-information instance of one core: its database (object data and
// debug records), the cursors of the dumps, its load state and its
// evaluation state. Every core number from 1 up has an instance of its own,
// made on first use; 0, which names no core, shares core 1's. Code outside
// the library reaches an instance only through the per-core entries
// (kv/dbinfo/per_core.h), which pick the instance of the current
// debug-information core at every call.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kv/dbinfo/debug_records.h"
#include "kv/dbinfo/internal/debug_record_store.h"
#include "kv/dbinfo/object_data_list.h"
#include "kv/short_str.h"

namespace kv::dbinfo::internal {

struct DumpCursors {
  binary_object_record* object = nullptr;
  debug_symbol_record* symbol_chain = nullptr;
  debug_symbol_record* symbol = nullptr;
  debug_address_record* address = nullptr;
  debug_type_record* type = nullptr;
  debug_more_record* type_more = nullptr;
  debug_line_record* line = nullptr;
};

struct LoadState {
  std::string file_filter;
  bool debug_info_loaded = false;
  bool set_pc_on_load = true;
  bool load_dump_enabled = false;
  bool load_log_open = false;
  std::uint32_t record_count = 0;
  std::uint32_t byte_count = 0;
  std::uint32_t object_address_space = 1;
  std::uint16_t block_length = 0;
  std::uint32_t block_address = 0;
  std::array<std::uint8_t, kMaxObjectBlockBytes> block_data{};
  std::uint16_t module = 0;
  std::uint8_t module_count = 0;
  ShortStr255 format_name;
  std::uint8_t error_code = 0;
  ShortStr255 error_text;
  ShortStr255 file_name;
  bool srecord_checksum_skipped = true;
  bool intel_hex_checksum_skipped = true;
};

struct EvaluationState {
  std::uint8_t small_pointer_size = 2;
  std::uint8_t large_pointer_size = 4;
  bool symbol_lookup_trace = false;
  bool symbol_out_of_scope = false;
  bool first_lookup_out_of_scope = false;
  bool second_lookup_out_of_scope = false;
  bool argument_is_number = false;
  debug_symbol_record* symbol = nullptr;
  debug_symbol_record* map_symbol = nullptr;
  std::uint32_t location = 0;
  std::uint32_t type = 0;
  debug_more_record* type_extension = nullptr;
  debug_type_record* type_record = nullptr;
  std::uint8_t location_kind = 0;
  std::uint8_t eval_class = 0;
  Symbol_display_object_type display_kind = Symbol_display_object_type::SDVariable;
};

struct CoreInstance {
  ObjectDataList objects;
  DebugRecordStore records;
  debug_file_format format = debug_file_format::MAP;
  debug_producer_enum producer = debug_producer_enum::UNKNOWN;
  DumpCursors cursors;
  LoadState load;
  EvaluationState evaluation;

  // Frees the debug records and forgets every cursor and evaluation pointer
  // that could still point into them; returns the number of source-file
  // names freed.
  std::uint32_t clear_debug_records();
  // Frees the object blocks; the object cursor is forgotten with them.
  void clear_object_records();
};

// 0 shares core 1's instance.
CoreInstance& core_instance(std::uint32_t core);
// The instance of the current debug-information core.
CoreInstance& current_core_instance();

}  // namespace kv::dbinfo::internal
