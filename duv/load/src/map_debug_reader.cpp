// Format module 1: the map file's source files, lines and symbols into the
// current core's database.
#include <memory>
#include <optional>
#include <string>

#include "kv/dbinfo/per_core.h"
#include "kv/load/srecord_map_module.h"
#include "kv/short_str.h"
#include "srecord_map_state.h"

namespace kv::load {
namespace {

// Reads the map file's bytes from its current position; the first read past
// the end is kept, so a run of reads needs one check.
class MapCursor {
 public:
  explicit MapCursor(detail::SRecordMapState& s) : s_(s) {}

  bool at_end() const { return s_.map_position >= s_.map.size(); }
  bool ran_out() const { return ran_out_; }
  std::size_t offset() const { return s_.map_position; }

  std::uint8_t byte() {
    if (at_end()) {
      ran_out_ = true;
      return 0;
    }
    return s_.map[s_.map_position++];
  }
  std::uint16_t big_endian_word() {
    const std::uint8_t high = byte();
    return static_cast<std::uint16_t>(high << 8 | byte());
  }
  std::uint32_t little_endian_long() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{byte()} << (8 * i);
    return value;
  }
  // A name ended by a 0 byte; characters after the 255th are dropped.
  ShortStr255 name() {
    ShortStr255 text;
    for (std::uint8_t c = byte(); c != 0 && !ran_out_; c = byte()) text += static_cast<char>(c);
    return text;
  }

 private:
  detail::SRecordMapState& s_;
  bool ran_out_ = false;
};

struct MapEntry {
  std::uint32_t address;
  std::uint8_t file_index;
  std::uint16_t line_number;
  ShortStr255 name;
};

void fail(std::uint8_t code, std::string detail = {}) {
  detail::srecord_map_state().error_detail = std::move(detail);
  dbinfo::set_load_error_code(code);
}

std::string at_offset(const MapCursor& cursor, std::string_view what) {
  const detail::SRecordMapState& s = detail::srecord_map_state();
  return s.map_path + " " + std::string(what) + " at offset " + std::to_string(cursor.offset());
}

// False when a registration was refused or the header is bad (the error is set).
bool read_header(MapCursor& cursor, std::uint8_t& file_count) {
  const std::uint8_t end_mark = cursor.byte();
  cursor.big_endian_word();
  file_count = cursor.byte();
  if (cursor.ran_out()) {
    fail(kMapBadContents, at_offset(cursor, "ends inside its header"));
    return false;
  }
  if (end_mark != kMapHeaderEnd) {
    fail(kMapBadHeader);
    return false;
  }
  for (std::uint8_t i = 0; i < file_count; ++i) {
    const ShortStr255 name = cursor.name();
    if (cursor.ran_out()) {
      fail(kMapBadContents, at_offset(cursor, "ends inside its list of files"));
      return false;
    }
    if (!dbinfo::add_debug_file(name.view())) {
      fail(kMapFileRefused);
      return false;
    }
  }
  return true;
}

bool store_entry(const MapEntry& entry) {
  if (entry.file_index != 0 && entry.line_number != 0 &&
      !dbinfo::PUT_DEBUG_LINE(entry.address, entry.file_index, entry.line_number)) {
    fail(kMapLineRefused);
    return false;
  }
  if (entry.name.empty()) return true;
  const bool stored = dbinfo::PUT_DEBUG_SYMBOL(
      0, dbinfo::minor_attribute_bit(dbinfo::MINOR_ATTR_NONE), 0, nullptr, 0, 0xFFFFFFFFu,
      static_cast<std::int32_t>(entry.address), {}, entry.name.view(), nullptr);
  dbinfo::debug_symbol_record* symbol = stored ? dbinfo::get_last_debug_symbol() : nullptr;
  if (symbol == nullptr || !dbinfo::PUT_DEBUG_ADDRESS(entry.address, symbol)) {
    fail(kMapSymbolRefused);
    return false;
  }
  return true;
}

}  // namespace

void read_map_debug_information() {
  detail::SRecordMapState& s = detail::srecord_map_state();
  dbinfo::set_load_error_code(0);
  if (!s.map_open) return;
  MapCursor cursor(s);
  std::uint8_t file_count = 0;
  if (!read_header(cursor, file_count)) return;
  while (!cursor.at_end()) {
    const std::size_t start = cursor.offset();
    MapEntry entry;
    entry.address = cursor.little_endian_long();
    entry.file_index = cursor.byte();
    entry.line_number = cursor.big_endian_word();
    entry.name = cursor.name();
    if (cursor.ran_out()) {
      fail(kMapBadContents, s.map_path + " ends inside the entry at offset " + std::to_string(start));
      return;
    }
    // A line of a file the header does not list would point nowhere.
    if (entry.line_number != 0 && entry.file_index > file_count) {
      fail(kMapBadContents, "the entry at offset " + std::to_string(start) + " of " + s.map_path +
                                " names file " + std::to_string(entry.file_index) + " of " +
                                std::to_string(file_count));
      return;
    }
    if (!store_entry(entry)) return;
  }
}

}  // namespace kv::load
