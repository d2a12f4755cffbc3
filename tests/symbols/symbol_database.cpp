/*
 * Fills a debug database for the tests and backs the target memory with a map of bytes. The type
 * helpers gather sizes, members or dimensions in a debug_more_record and hand it to one shared
 * put, which registers the type under a name made from its number; put_raw_type passes raw bytes
 * instead, and put_global adds a symbol that refers to its type by number. The tests call
 * build_symbol_tree after their put_global calls and before they evaluate an expression.
 */
#include "symbol_database.h"

#include <gtest/gtest.h>

#include <numeric>

#include "kv/dbinfo/per_core.h"

namespace kv::symbols::testing {

using dbinfo::debug_more_record;

void ByteMemory::put_long(std::uint32_t address, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_[address + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void ByteMemory::put_word(std::uint32_t address, std::uint16_t value) {
  bytes_[address] = static_cast<std::uint8_t>(value);
  bytes_[address + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t ByteMemory::read_byte(std::uint32_t address) {
  // A look-up with find, unlike operator[], gives 0 for an unwritten address without adding an
  // entry to the map.
  const auto at = bytes_.find(address);
  return at == bytes_.end() ? 0 : at->second;
}

std::uint16_t ByteMemory::read_word(std::uint32_t address) {
  return static_cast<std::uint16_t>(read_byte(address) | read_byte(address + 1) << 8);
}

std::uint32_t ByteMemory::read_long(std::uint32_t address) {
  // The high word is widened before the shift; as a 16-bit value it would be promoted to int, and
  // a set top bit would land in the sign.
  return read_word(address) | std::uint32_t{read_word(address + 2)} << 16;
}

namespace {

void put(std::uint32_t number, std::uint32_t code, const debug_more_record& more) {
  // A failed ASSERT returns from this helper only; the test is marked as failed, but its caller
  // goes on.
  ASSERT_TRUE(dbinfo::PUT_DEBUG_TYPE_EXTENDED("t" + std::to_string(number), number, code, more));
}

}  // namespace

void put_base(std::uint32_t number, std::uint32_t code, std::uint32_t size) {
  debug_more_record more;
  more.byte_size = size;
  put(number, code, more);
}

void put_reference(std::uint32_t number, std::uint32_t code, std::uint32_t referenced, std::uint32_t size) {
  debug_more_record more;
  more.referenced_type = referenced;
  more.byte_size = size;
  put(number, code, more);
}

void put_aggregate(std::uint32_t number, std::uint32_t code, std::uint32_t size,
                   const std::vector<Member>& members) {
  debug_more_record more;
  more.byte_size = size;
  for (const Member& m : members) {
    more.names.push_back(m.name);
    more.member_types.push_back(m.type);
    more.member_locations.push_back({0x23, m.offset});
  }
  put(number, code, more);
}

void put_array(std::uint32_t number, std::uint32_t element, std::uint32_t element_size,
               const std::vector<std::uint32_t>& counts, const std::vector<std::string>& bound_names) {
  debug_more_record more;
  more.element_type = element;
  more.byte_size = element_size;
  more.member_types = counts;
  // The element size times all counts: counts 3 and 4 with 4-byte elements give 48, and a count of
  // 0 gives 0.
  more.total_size = std::accumulate(counts.begin(), counts.end(), element_size, std::multiplies<>());
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const bool variable = i < bound_names.size() && !bound_names[i].empty();
    more.dimension_is_variable.push_back(variable);
    more.names.push_back(variable ? bound_names[i] : "");
  }
  put(number, dbinfo::type_code::array, more);
}

void put_raw_type(std::uint32_t number, std::uint32_t code, std::initializer_list<std::uint8_t> bytes) {
  const std::vector<std::uint8_t> data(bytes);
  ASSERT_TRUE(dbinfo::PUT_DEBUG_TYPE("t" + std::to_string(number), number, code, data));
}

dbinfo::debug_symbol_record* put_global(const std::string& name, std::uint32_t type, std::uint32_t address) {
  // EXPECT is used because ASSERT needs a function that returns void.
  EXPECT_TRUE(dbinfo::PUT_DEBUG_SYMBOL(dbinfo::MAJOR_ATTR_GLOBAL_VAR, 0, type, nullptr, 0, 0xFFFFFFFF,
                                       static_cast<std::int32_t>(address), {}, name, nullptr));
  return dbinfo::get_last_debug_symbol();
}

}  // namespace kv::symbols::testing
