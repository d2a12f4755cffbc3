/*
 * Checks that each core number from 1 to 10 has its own database instance and that the free
 * functions work on the one selected with select_core(). The tests write through one core and read
 * through another to see that nothing leaks between them. Others look at the default values, the
 * staging buffer, the load counts, and what clearing and resetting do to cursors, records and
 * counters. The fixture raises the core count to ten before a test selects a core.
 */
#include "kv/dbinfo/per_core.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "kv/current_core.h"
#include "kv/dbinfo/internal/core_instance.h"
#include "kv/testing/shared_sandbox.h"

namespace kv::dbinfo {
namespace {

class PerCore : public ::testing::Test {
 protected:
  PerCore() { kv::set_core_count(10); }
  kv::testing::SharedSandbox sandbox;
};

TEST_F(PerCore, EveryCoreNumberHasItsOwnInstanceAndZeroSharesCoreOne) {
  // All cores are written before the first is read back, so two cores sharing an instance would
  // show each other's values. Counting down ends when the unsigned counter reaches 0.
  for (std::uint8_t core = 10; core >= 1; --core) {
    kv::select_core(core);
    const std::string name = "core" + std::to_string(core) + ".c";
    // Each instance numbers its files from 1, so the first file is number 1 on each of the ten
    // cores.
    ASSERT_EQ(PUT_DEBUG_FILE(name, true), 1u);
    const std::array<std::uint8_t, 1> byte = {core};
    // Address and content both depend on the core: core 3 gets the single byte 3 at 0x300.
    ASSERT_TRUE(PUT_OBJECT_RECORD(0x100 * core, byte));
    set_load_file_name(name);
    set_debug_file_format(core % 2 == 0 ? debug_file_format::ELFDWARF : debug_file_format::IEEE695);
  }
  for (std::uint8_t core = 1; core <= 10; ++core) {
    kv::select_core(core);
    const std::string name = "core" + std::to_string(core) + ".c";
    EXPECT_EQ(get_debug_file_count(), 1u) << "core " << int{core};
    EXPECT_EQ(get_source_file_record(1)->name, name);
    EXPECT_EQ(get_load_file_name(), name);
    ASSERT_NE(first_object_record(), nullptr);
    EXPECT_EQ(first_object_record()->address, 0x100u * core);
    EXPECT_EQ(first_object_record()->next, nullptr);
    EXPECT_EQ(get_object_byte_count(), 1u);
    EXPECT_EQ(get_debug_file_format(),
              core % 2 == 0 ? debug_file_format::ELFDWARF : debug_file_format::IEEE695);
  }
  // Compares addresses, so core 0 has to be the very same object as core 1 and not merely an equal
  // one.
  EXPECT_EQ(&internal::core_instance(0), &internal::core_instance(1));
  EXPECT_NE(&internal::core_instance(4), &internal::core_instance(1));
}

TEST_F(PerCore, InstancesStartWithTheirDefaults) {
  // The test has written nothing to core 7, so the values below are those an instance starts with.
  kv::select_core(7);
  EXPECT_EQ(get_debug_file_format(), debug_file_format::MAP);
  EXPECT_EQ(get_debug_producer(), debug_producer_enum::UNKNOWN);
  EXPECT_TRUE(get_set_pc_on_load());
  EXPECT_TRUE(get_srecord_checksum_skipped());
  EXPECT_TRUE(get_intel_hex_checksum_skipped());
  EXPECT_FALSE(get_debug_info_loaded());
  EXPECT_EQ(get_object_address_space(), 1u);
  EXPECT_EQ(get_small_pointer_size(), 2);
  EXPECT_EQ(get_large_pointer_size(), 4);
  EXPECT_EQ(get_eval_display_kind(), Symbol_display_object_type::SDVariable);
  EXPECT_EQ(get_load_module_count(), 0);
  EXPECT_EQ(get_symbol_list_head(), nullptr);
  EXPECT_EQ(get_last_debug_symbol(), nullptr);
  set_set_pc_on_load(false);
  EXPECT_FALSE(get_set_pc_on_load());
  // Core 8 must still show the default after core 7 was changed.
  kv::select_core(8);
  EXPECT_TRUE(get_set_pc_on_load()) << "a setter changes its own core only";
}

TEST_F(PerCore, StagedBlockDataIsCopiedWholeWhateverItsLength) {
  std::array<std::uint8_t, kMaxObjectBlockBytes> staged{};
  // Gives the bytes a pattern that is mostly not zero. Index 3, the first one beyond the length
  // set below, holds 0x59, so a copy that stopped at the length would differ from the staged
  // block.
  for (std::size_t i = 0; i < staged.size(); ++i) staged[i] = static_cast<std::uint8_t>(i ^ 0x5A);
  set_object_block_data(staged);
  set_object_block_length(3);
  std::array<std::uint8_t, kMaxObjectBlockBytes> read{};
  get_object_block_data(read);
  EXPECT_EQ(read, staged);
  kv::select_core(2);
  // Core 2 has staged nothing, so its zeros must overwrite the whole buffer that still holds the
  // pattern of core 1.
  get_object_block_data(read);
  EXPECT_EQ(read, (std::array<std::uint8_t, kMaxObjectBlockBytes>{}));
}

TEST_F(PerCore, LoadCountsShowOnlyWhileObjectDataIsThere) {
  // The counts are set before there is object data, and both must read as 0 until a block arrives.
  // They are reported as set, not worked out from the list: 5 and 500 appear although one block of
  // two bytes is stored.
  set_load_record_count(5);
  set_load_byte_count(500);
  EXPECT_EQ(count_loaded_object_records(), 0u);
  EXPECT_EQ(count_loaded_object_bytes(), 0u);
  const std::array<std::uint8_t, 2> bytes = {1, 2};
  ASSERT_TRUE(PUT_OBJECT_RECORD(0, bytes));
  EXPECT_EQ(count_loaded_object_records(), 5u);
  EXPECT_EQ(count_loaded_object_bytes(), 500u);
  // Touches the running byte total alone, which is why the first block can still be found
  // afterwards.
  reset_object_byte_total();
  EXPECT_EQ(get_object_byte_count(), 0u);
  EXPECT_NE(first_object_record(), nullptr) << "the blocks stay";
}

TEST_F(PerCore, ClearingForgetsCursorsThatPointedIntoTheRecords) {
  const std::array<std::uint8_t, 1> byte = {1};
  ASSERT_TRUE(PUT_OBJECT_RECORD(0, byte));
  // From here on cursors are set on records that the clears below free. One that kept its value
  // would point at freed memory.
  set_object_record_cursor(first_object_record());
  ASSERT_TRUE(PUT_DEBUG_TYPE("t", 256, 'S', {}));
  ASSERT_TRUE(PUT_DEBUG_LINE(0x10, 1, 1));
  ASSERT_TRUE(PUT_DEBUG_SYMBOL(MAJOR_ATTR_FUNCTION, 0, 256, nullptr, 0, 9, 0, {}, "f", nullptr));
  // Index entry and symbol are linked through the last symbol put, so this has to come right after
  // the symbol.
  ASSERT_TRUE(PUT_DEBUG_ADDRESS(0, get_last_debug_symbol()));
  set_symbol_cursor(get_symbol_list_head());
  set_symbol_chain_cursor(get_symbol_list_head());
  set_map_symbol(get_symbol_list_head());
  set_eval_symbol(get_symbol_list_head());
  set_type_cursor(get_type_list_head());
  set_type_more_cursor(get_type_list_head()->more.get());
  set_eval_type_record(get_type_list_head());
  set_eval_type_extension(get_type_list_head()->more.get());
  set_line_cursor(get_line_list_head());
  set_address_cursor(get_address_list_head());
  // Clearing another core first shows that the clears act on the selected instance only.
  kv::select_core(2);
  clear_debug_records();
  clear_object_records();
  kv::select_core(1);
  EXPECT_NE(get_symbol_cursor(), nullptr) << "clearing core 2 leaves core 1 alone";

  clear_object_records();
  clear_debug_records();
  EXPECT_EQ(get_object_record_cursor(), nullptr);
  EXPECT_EQ(get_symbol_cursor(), nullptr);
  EXPECT_EQ(get_symbol_chain_cursor(), nullptr);
  EXPECT_EQ(get_map_symbol(), nullptr);
  EXPECT_EQ(get_type_cursor(), nullptr);
  EXPECT_EQ(get_type_more_cursor(), nullptr);
  EXPECT_EQ(get_eval_type_record(), nullptr);
  EXPECT_EQ(get_eval_type_extension(), nullptr);
  EXPECT_EQ(get_line_cursor(), nullptr);
  EXPECT_EQ(get_address_cursor(), nullptr);
  // The last symbol put counts as a pointer into the records too, as PUT_DEBUG_ADDRESS callers
  // pass it on.
  EXPECT_EQ(get_last_debug_symbol(), nullptr);
  EXPECT_EQ(get_symbol_record_count(), 0u);
  EXPECT_EQ(get_type_list_head(), nullptr);
  EXPECT_EQ(get_line_list_head(), nullptr);
  EXPECT_EQ(get_address_list_head(), nullptr);
  EXPECT_EQ(get_symbol_list_head(), nullptr);
}

TEST_F(PerCore, CountersRunFromTheLastReset) {
  PUT_DEBUG_LINE(1, 1, 1);
  PUT_DEBUG_LINE(2, 1, 2);
  PUT_DEBUG_TYPE("t", 256, 'S', {});
  PUT_DEBUG_SYMBOL(MAJOR_ATTR_GLOBAL_VAR, 0, 16, nullptr, 0, 0xFFFFFFFF, 0x20000000, {}, "g", nullptr);
  EXPECT_EQ(get_line_record_count(), 2u);
  EXPECT_EQ(get_type_record_count(), 1u);
  EXPECT_EQ(get_symbol_record_count(), 1u);
  // Only the counters go back to 0. They can therefore differ from the length of the lists, which
  // keep their records until a clear.
  reset_debug_record_counts();
  EXPECT_EQ(get_line_record_count(), 0u);
  EXPECT_EQ(get_type_record_count(), 0u);
  EXPECT_EQ(get_symbol_record_count(), 0u);
  EXPECT_NE(get_line_list_head(), nullptr) << "the records stay";
}

}  // namespace
}  // namespace kv::dbinfo
