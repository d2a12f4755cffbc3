// A hand-made debug database for the symbol tests: types and symbols put the
// way the readers put them, and a little-endian target memory of the bytes
// the test writes (every other byte reads 0).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "kv/dbinfo/debug_records.h"
#include "kv/dbinfo/debug_target_memory.h"

namespace kv::symbols::testing {

class ByteMemory final : public dbinfo::DebugTargetMemory {
 public:
  void put_long(std::uint32_t address, std::uint32_t value);
  void put_word(std::uint32_t address, std::uint16_t value);
  std::uint16_t read_byte(std::uint32_t address) override;
  std::uint16_t read_word(std::uint32_t address) override;
  std::uint32_t read_long(std::uint32_t address) override;

 private:
  std::map<std::uint32_t, std::uint8_t> bytes_;
};

struct Member {
  std::string name;
  std::uint32_t type;
  std::uint32_t offset;
};

void put_base(std::uint32_t number, std::uint32_t code, std::uint32_t size);
void put_reference(std::uint32_t number, std::uint32_t code, std::uint32_t referenced,
                   std::uint32_t size = 4);
// DW_OP_plus_uconst locations, as the ELF reader stores them.
void put_aggregate(std::uint32_t number, std::uint32_t code, std::uint32_t size,
                   const std::vector<Member>& members);
// Dimensions as counts; a bound variable's name makes its dimension variable.
void put_array(std::uint32_t number, std::uint32_t element, std::uint32_t element_size,
               const std::vector<std::uint32_t>& counts, const std::vector<std::string>& bound_names = {});
void put_raw_type(std::uint32_t number, std::uint32_t code, std::initializer_list<std::uint8_t> bytes);
dbinfo::debug_symbol_record* put_global(const std::string& name, std::uint32_t type, std::uint32_t address);

}  // namespace kv::symbols::testing
