/*
 * Checks the lists of object records kept per core behind a set of free functions that act on the
 * selected core. PUT_OBJECT_RECORD adds records in any order, a rewind sorts them by address and
 * restarts the walk, and next_object_record hands them out until it returns false. The store
 * behind these functions is shared by the process and can be replaced.
 */
#include "kv/current_core.h"
#include "kv/object_data.h"

#include <gtest/gtest.h>

#include <vector>

#include "kv/host_services.h"
#include "kv/testing/shared_sandbox.h"

namespace {

using kv::testing::SharedSandbox;

TEST(ObjectData, RewindSortsAndNextWalksInAddressOrder) {
  SharedSandbox sandbox;
  const std::uint8_t a[] = {1, 2, 3}, b[] = {4}, c[] = {5, 6};
  ASSERT_TRUE(kv::PUT_OBJECT_RECORD(0x2000, 3, a));
  ASSERT_TRUE(kv::PUT_OBJECT_RECORD(0x1000, 1, b));
  ASSERT_TRUE(kv::PUT_OBJECT_RECORD(0x3000, 2, c));
  EXPECT_EQ(kv::get_object_byte_count(), 6u);
  kv::rewind_object_records();
  std::vector<std::uint32_t> addresses;
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  std::uint8_t bytes[16] = {};
  while (kv::next_object_record(address, length, bytes)) addresses.push_back(address);
  EXPECT_EQ(addresses, (std::vector<std::uint32_t>{0x1000, 0x2000, 0x3000}));
  // The call that ended the loop returned false without writing, so length and bytes still
  // describe the record at 0x3000.
  EXPECT_EQ(length, 2);
  EXPECT_EQ(bytes[0], 5);
  EXPECT_EQ(bytes[1], 6);
  std::uint32_t untouched = 0xDEAD;
  EXPECT_FALSE(kv::next_object_record(untouched, length, bytes));
  EXPECT_EQ(untouched, 0xDEADu);
  kv::clear_object_records();
  EXPECT_EQ(kv::get_object_byte_count(), 0u);
  kv::rewind_object_records();
  EXPECT_FALSE(kv::next_object_record(address, length, bytes));
}

TEST(ObjectData, RecordWithoutBytesCannotBeStored) {
  SharedSandbox sandbox;
  // A null pointer is accepted for length 0 alone; a refused record must not change the byte
  // count.
  EXPECT_FALSE(kv::PUT_OBJECT_RECORD(0, 4, nullptr));
  EXPECT_TRUE(kv::PUT_OBJECT_RECORD(0, 0, nullptr));
  EXPECT_EQ(kv::get_object_byte_count(), 0u);
}

// The load counters are set by hand and are independent of the stored record: core 1 holds one
// byte but reports 30 loaded bytes.
TEST(ObjectData, EachCoreHasItsOwnListAndCounters) {
  SharedSandbox sandbox;
  const std::uint8_t byte[] = {9};
  kv::PUT_OBJECT_RECORD(0x10, 1, byte);
  kv::set_load_record_count(3);
  kv::set_load_byte_count(30);
  kv::set_core_count(2);
  kv::select_core(2);
  EXPECT_EQ(kv::get_object_byte_count(), 0u);
  EXPECT_EQ(kv::get_load_record_count(), 0u);
  kv::select_core(1);
  EXPECT_EQ(kv::get_object_byte_count(), 1u);
  EXPECT_EQ(kv::get_load_record_count(), 3u);
  EXPECT_EQ(kv::get_load_byte_count(), 30u);
}

TEST(ObjectData, AnInstalledStoreTakesOver) {
  SharedSandbox sandbox;
  kv::InMemoryObjectDataStore store;
  // The store is installed by address and stays owned by the test, so it must be uninstalled while
  // it still exists.
  kv::install_object_data_store(&store);
  const std::uint8_t byte[] = {1};
  kv::PUT_OBJECT_RECORD(0, 1, byte);
  EXPECT_EQ(store.list_for_core(1).byte_count(), 1u);
  // The null pointer brings back the default store, which did not receive the byte.
  kv::install_object_data_store(nullptr);
  EXPECT_EQ(kv::get_object_byte_count(), 0u);
}

}  // namespace
