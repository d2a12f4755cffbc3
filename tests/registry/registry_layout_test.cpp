// Where the registry's texts sit in the segment, as other processes see it.
#include <gtest/gtest.h>
#include <sys/shm.h>

#include <cstring>
#include <string>

#include "kv/shared_probe_registry.h"
#include "kv/testing/registry_sandbox.h"
#include "kv/testing/shared_sandbox.h"

namespace {

// Maps the segment a second time, read-only and past the registry's own functions, so the tests
// can compare raw bytes with what those functions wrote.
class RegistryLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    kv::registry::init_shared_probe_registry();
    ASSERT_TRUE(kv::registry::shared_memory_attached());
    const int id = ::shmget(registry.key(), 0, 0);
    ASSERT_GE(id, 0);
    void* address = ::shmat(id, nullptr, SHM_RDONLY);
    // shmat reports failure as -1 cast to a pointer, not as null. raw is set only after this
    // check, so TearDown never detaches a failed mapping.
    ASSERT_NE(address, reinterpret_cast<void*>(-1));
    raw = static_cast<const char*>(address);
  }
  void TearDown() override {
    if (raw != nullptr) ::shmdt(raw);
  }
  static void write_identifier(const std::string& text) {
    kv::registry::write_shared_memory_string(text, kv::registry::kSharedIdentifierOffset,
                                             kv::registry::kSharedIdentifierFieldSize);
  }

  kv::testing::SharedSandbox shared;
  kv::testing::RegistrySandbox registry;
  const char* raw = nullptr;
};

TEST_F(RegistryLayout, TextsSitAtTheOffsetsEveryCopyUses) {
  write_identifier("IOR:00");
  for (std::uint32_t n = 1; n <= 4; ++n) kv::registry::write_registry_slot("S" + std::to_string(n), n);

  EXPECT_STREQ(raw + 100, "IOR:00");
  EXPECT_STREQ(raw + 900, "S1");
  EXPECT_STREQ(raw + 1100, "S2");
  EXPECT_STREQ(raw + 1300, "S3");
  EXPECT_STREQ(raw + 1500, "S4");
  // The bytes before the identifier and after the last slot's text field must stay zero; that
  // field ends at 1500 + 169 = 1669.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(raw[i], 0) << i;
  for (int i = 1669; i < 4096; ++i) ASSERT_EQ(raw[i], 0) << i;
}

TEST_F(RegistryLayout, IdentifierAndSlotOneNeverOverwriteEachOther) {
  // 799 characters and a terminator fill the 800 bytes from 100 to 899, right up to slot 1 at 900.
  const std::string longest(799, 'I');
  kv::registry::write_registry_slot("Kelvane,TETHRA,A1", 1);
  write_identifier(longest);
  EXPECT_EQ(kv::registry::read_registry_slot(1).str(), "Kelvane,TETHRA,A1");
  // Slot 1 takes only the first 169 of these 200 characters, as the read further down confirms.
  kv::registry::write_registry_slot(std::string(200, 'S'), 1);
  EXPECT_EQ(kv::registry::read_shared_identifier(), longest);

  // A text longer than the field is stopped at slot 1 and reads back
  // without a terminator inside the field.
  write_identifier(std::string(1000, 'J'));
  EXPECT_EQ(kv::registry::read_shared_identifier(), std::string(800, 'J'));
  EXPECT_EQ(kv::registry::read_registry_slot(1).str(), std::string(169, 'S'));
  EXPECT_EQ(raw[899], 'J');
  EXPECT_EQ(raw[900], 'S');
}

}  // namespace
