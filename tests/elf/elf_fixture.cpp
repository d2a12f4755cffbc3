/*
 * Drives the ELF module through its global load state for the tests. A file name is stored in
 * dbinfo, a module routine runs, and the error code, block or text is read back from dbinfo. Since
 * that state is shared, each result is fetched before the next call can replace it.
 */
#include "elf_fixture.h"

#include <array>

#include "kv/dbinfo/per_core.h"
#include "kv/elf/elf_module.h"

namespace kv::elf::testing {

void PrintTo(const StagedBlock& b, std::ostream* out) {
  *out << std::hex << "{" << b.address << ", " << std::dec << b.length << " bytes, space " << b.address_space
       << "}";
}

// Builds the test name suffix, such as Elf64Msb for a wide, big-endian variant.
std::string variant_name(const ::testing::TestParamInfo<Variant>& info) {
  return std::string(info.param.wide ? "Elf64" : "Elf32") + (info.param.big_endian ? "Msb" : "Lsb");
}

std::uint8_t ElfFixture::header_check(const std::string& path) const {
  dbinfo::set_load_file_name(path);
  test_elf_file();
  // Read before the close, so the code reported is that of the check.
  const std::uint8_t code = dbinfo::get_load_error_code();
  close_elf_file();
  return code;
}

std::vector<StagedBlock> ElfFixture::stage_all(const std::string& path, std::uint8_t& error,
                                               bool keep_open) const {
  std::vector<StagedBlock> blocks;
  dbinfo::set_load_file_name(path);
  open_elf_file();
  error = dbinfo::get_load_error_code();
  // More calls than any test file has blocks: a stager that never ends shows.
  for (int call = 0; error == 0 && call < 10000; ++call) {
    read_elf_object_block();
    error = dbinfo::get_load_error_code();
    const std::uint16_t length = dbinfo::get_object_block_length();
    // Length 0 marks the end and is not an error, so `error` stays 0.
    if (length == 0) break;
    std::array<std::uint8_t, dbinfo::kMaxObjectBlockBytes> data{};
    dbinfo::get_object_block_data(data);
    // The buffer has the maximum block size; only its first `length` bytes belong to the block.
    blocks.push_back({dbinfo::get_object_block_address(), length, dbinfo::get_object_address_space(),
                      Bytes(data.begin(), data.begin() + length)});
  }
  if (!keep_open) close_elf_file();
  return blocks;
}

std::vector<StagedBlock> ElfFixture::stage_all(const std::string& path) const {
  std::uint8_t error = 0;
  std::vector<StagedBlock> blocks = stage_all(path, error);
  EXPECT_EQ(error, 0) << output_text();
  return blocks;
}

std::string ElfFixture::error_text() {
  report_elf_error();
  return std::string(dbinfo::get_load_error_text().view());
}

std::vector<dbinfo::debug_symbol_record*> ElfFixture::all_symbols() {
  std::vector<dbinfo::debug_symbol_record*> symbols;
  // The outer loop visits one record per name, the inner one the records sharing it.
  for (dbinfo::debug_symbol_record* s = dbinfo::get_symbol_list_head(); s != nullptr; s = s->higher)
    for (dbinfo::debug_symbol_record* same = s; same != nullptr; same = same->same_name_next)
      symbols.push_back(same);
  return symbols;
}

}  // namespace kv::elf::testing
