// The debug records of one core: types in creation order, the source-file
// table, the line list, the symbol list with its same-name chains and the
// address index, with the counts of records created. The store owns every
// record; lists only link them. Each put traces itself into the debug-text
// trace when that is on.
//
// Lines, symbols and the address index are lists while a load fills them
// and balanced search trees between loads (kv/dbinfo/record_trees.h): while
// a kind is a tree its root is set and its list head is nil. A put turns the
// tree of its kind back into a list first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>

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
  // The first record created with this type number, or nil.
  debug_type_record* find_type(std::uint32_t type_number) const;
  // How many different type numbers have a record.
  std::size_t type_number_count() const { return first_type_by_number_.size(); }
  debug_line_record* line_head() { return lines_.head(); }
  debug_symbol_record* symbol_head() { return symbols_.head(); }
  debug_address_record* address_head() { return addresses_.head(); }
  const SourceFileTable& files() const { return files_; }

  // Tree form. A build with the list empty (or already a tree) changes
  // nothing; so does turning a list back into a list.
  void build_line_tree();
  void build_symbol_tree();
  void build_address_tree();
  void line_tree_to_list();
  void symbol_tree_to_list();
  void address_tree_to_list();
  debug_line_record* line_root() const { return line_root_; }
  debug_symbol_record* symbol_root() const { return symbol_root_; }
  debug_address_record* address_root() const { return address_root_; }

  // Frees every record and empties every list, every tree and the file
  // table; returns the number of source-file names freed.
  std::uint32_t clear();

 private:
  bool add_type(std::string_view name, std::uint32_t type_number, std::uint32_t type_code,
                std::span<const std::uint8_t> extension_bytes, const debug_more_record* values);
  void report_full_file_table(std::string_view refused_name);

  std::deque<debug_type_record> type_records_;
  debug_type_record* type_head_ = nullptr;
  debug_type_record* type_tail_ = nullptr;
  std::unordered_map<std::uint32_t, debug_type_record*> first_type_by_number_;
  SourceFileTable files_;
  bool full_file_table_reported_ = false;
  std::deque<debug_line_record> line_records_;
  AddressOrderedList<debug_line_record> lines_;
  std::deque<debug_symbol_record> symbol_records_;
  SymbolNameList symbols_;
  debug_symbol_record* last_symbol_ = nullptr;
  std::deque<debug_address_record> address_records_;
  AddressOrderedList<debug_address_record> addresses_;
  debug_line_record* line_root_ = nullptr;
  debug_symbol_record* symbol_root_ = nullptr;
  debug_address_record* address_root_ = nullptr;
};

// Cuts extension bytes to kMaxExtensionBytes; a cut is reported on the
// status output with the owner's name.
void limit_extension_bytes(dynamic_byte_array& bytes, std::string_view owner);

}  // namespace kv::dbinfo::internal
