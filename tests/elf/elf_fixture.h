// ELF files written by the test writer, read through the module's routines
// (which show the staged address space) or through the load front end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "elf_writer.h"
#include "kv/dbinfo/debug_records.h"
#include "load_fixture.h"

namespace kv::elf::testing {

struct StagedBlock {
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  std::uint32_t address_space = 0;
  Bytes bytes;

  bool operator==(const StagedBlock&) const = default;
};
void PrintTo(const StagedBlock& b, std::ostream* out);

// The four layouts a test runs in: 32 and 64 bits, either byte order.
struct Variant {
  bool wide;
  bool big_endian;
};
std::string variant_name(const ::testing::TestParamInfo<Variant>& info);
inline const auto kEveryVariant =
    ::testing::Values(Variant{false, false}, Variant{false, true}, Variant{true, false}, Variant{true, true});

class ElfFixture : public kv::load::testing::LoadFixture {
 protected:
  std::string file_of(const WrittenElf& elf, std::string_view name = "test.elf") const {
    return write(name, elf.bytes);
  }
  // The module's header check of `path`; its load error code.
  std::uint8_t header_check(const std::string& path) const;
  // Opens `path` with the module and stages blocks until one of length 0
  // (left out) or an error; the module is closed afterwards unless `keep_open`.
  // `error` is the last load error code.
  std::vector<StagedBlock> stage_all(const std::string& path, std::uint8_t& error,
                                     bool keep_open = false) const;
  std::vector<StagedBlock> stage_all(const std::string& path) const;
  static std::string error_text();
  // Every symbol of the current core's list, each same-name chain in its order.
  static std::vector<dbinfo::debug_symbol_record*> all_symbols();
};

}  // namespace kv::elf::testing
