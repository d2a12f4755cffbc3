// The debug records of one core: types in creation order, the source-file
// table, the line list, the symbol list with its same-name chains and the
// address index, with the counts of records created. The store owns every
// record; lists only link them. Each put traces itself into the debug-text
// trace when that is on.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string_view>

#include "kv/dbinfo/debug_records.h"
#include "kv/dbinfo/internal/address_ordered_list.h"
#include "kv/dbinfo/internal/source_file_table.h"
#include "kv/dbinfo/internal/symbol_name_list.h"

namespace kv::dbinfo::internal {

struct RecordCounts {
  std::uint32_t lines = 0;
  std::uint32_t symbols = 0;
  std::uint32_t types = 0;
};

class DebugRecordStore {
 public:
  bool put_type(std::string_view name, std::uint32_t type_number, std::uint32_t type_code,
                std::span<const std::uint8_t> extension_bytes);
  bool put_type_extended(std::string_view name, std::uint32_t type_number, std::uint32_t type_code,
                         const debug_more_record& extension);
  // The file's number; 0 when it is not stored.
  std::uint32_t put_file(std::string_view name, bool search);
  bool put_line(std::uint32_t address, std::uint32_t file_number, std::int32_t line_number);
  bool put_symbol(std::uint8_t major_attribute, debug_symbol_minor_attribute_type minor_attribute,
                  std::uint32_t type_number, std::unique_ptr<debug_more_record> more,
                  std::uint32_t scope_start, std::uint32_t scope_end, std::int32_t address,
                  dyn_location_list_array location_list, std::string_view name,
                  std::unique_ptr<extra_info_record> extra_info);
  // False for a nil symbol: an index entry must name one.
  bool put_address(std::uint32_t address, debug_symbol_record* symbol);

  // The record of the latest put_symbol; nil when that one failed.
  debug_symbol_record* last_symbol() const { return last_symbol_; }
  RecordCounts counts;
  void reset_counts() { counts = RecordCounts{}; }

  debug_type_record* type_head() const { return type_head_; }
  debug_line_record* line_head() { return lines_.head(); }
  debug_symbol_record* symbol_head() { return symbols_.head(); }
  debug_address_record* address_head() { return addresses_.head(); }
  const SourceFileTable& files() const { return files_; }

  // Frees every record and empties every list and the file table.
  void clear();

 private:
  bool add_type(std::string_view name, std::uint32_t type_number, std::uint32_t type_code,
                std::span<const std::uint8_t> extension_bytes, const debug_more_record* values);
  void report_full_file_table(std::string_view refused_name);

  std::deque<debug_type_record> type_records_;
  debug_type_record* type_head_ = nullptr;
  debug_type_record* type_tail_ = nullptr;
  SourceFileTable files_;
  bool full_file_table_reported_ = false;
  std::deque<debug_line_record> line_records_;
  AddressOrderedList<debug_line_record> lines_;
  std::deque<debug_symbol_record> symbol_records_;
  SymbolNameList symbols_;
  debug_symbol_record* last_symbol_ = nullptr;
  std::deque<debug_address_record> address_records_;
  AddressOrderedList<debug_address_record> addresses_;
};

// Cuts extension bytes to kMaxExtensionBytes; a cut is reported on the
// status output with the owner's name.
void limit_extension_bytes(dynamic_byte_array& bytes, std::string_view owner);

}  // namespace kv::dbinfo::internal
