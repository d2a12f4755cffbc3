// Bytes of the shared segment under a private key: before it is attached,
// round trips, offsets outside it, the text area, another process's view,
// and the removal that waits until nobody is attached.
#include <sys/shm.h>

#include <cstdint>
#include <string>

#include "kv/prog/support/shared_memory_bytes.h"
#include "kv/shared_probe_registry.h"
#include "kv/testing/registry_sandbox.h"
#include "support_fixture.h"

namespace prog_support_test {
namespace {

using kv::prog::read_shared_memory_byte;
using kv::prog::remove_unused_shared_memory;
using kv::prog::write_shared_memory_byte;
using kv::prog::write_shared_memory_text;

class SharedMemoryBytesTest : public SupportTest {
 protected:
  kv::testing::RegistrySandbox registry;
};

TEST_F(SharedMemoryBytesTest, NothingIsStoredBeforeTheSegmentIsAttached) {
  // A write answers with its offset when the byte was stored and with 0 when it was not.
  EXPECT_EQ(write_shared_memory_byte(0x5A, 10), 0u);
  EXPECT_EQ(read_shared_memory_byte(10), 0);
  kv::registry::init_shared_probe_registry();
  EXPECT_EQ(read_shared_memory_byte(10), 0) << "the earlier write went nowhere";
}

TEST_F(SharedMemoryBytesTest, BytesRoundTripInsideTheSegmentAndNeverOutside) {
  kv::registry::init_shared_probe_registry();
  struct Case {
    std::uint32_t offset;
    std::uint8_t value;
    std::uint32_t answer;
  };
  // Offset 0 is left out because its success would look like a failure. 4095 is the last byte of
  // the segment and 4096 the first one refused; 0xFFFFFFFF would wrap to 0 if a bounds check added
  // 1 to it in 32 bits.
  for (const Case& c : {Case{1, 0x11, 1}, Case{999, 0xA5, 999}, Case{4095, 0xFF, 4095}, Case{4096, 0x77, 0},
                        Case{0xFFFFFFFF, 0x77, 0}}) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(write_shared_memory_byte(c.value, c.offset), c.answer);
    EXPECT_EQ(read_shared_memory_byte(c.offset), c.answer != 0 ? c.value : 0);
  }
  // The child attaches by itself and reports through its exit code, 0 when it finds the 0xA5 that
  // the loop stored at 999.
  EXPECT_EQ(kv::testing::run_in_child([] {
              kv::registry::init_shared_probe_registry();
              return read_shared_memory_byte(999) == 0xA5 ? 0 : 1;
            }),
            0)
      << "another process sees the byte";
}

TEST_F(SharedMemoryBytesTest, TheTextAreaStopsBeforeTheFirstProbeSlot) {
  kv::registry::init_shared_probe_registry();
  // Slot 1 is filled first, so that a text running over its area would damage something the test
  // can read back.
  kv::registry::write_registry_slot("Kelvane,USB-ML,PE1234", 1);
  EXPECT_EQ(write_shared_memory_text("host link 7"), 100u);
  EXPECT_EQ(kv::registry::read_shared_identifier(), "host link 7");
  // Written in full from offset 100, 2000 characters would run far into the probe slots. The text
  // is cut instead, and the answer is still 100.
  EXPECT_EQ(write_shared_memory_text(std::string(2000, 'x').c_str()), 100u);
  EXPECT_EQ(kv::registry::read_registry_slot(1).str(), "Kelvane,USB-ML,PE1234");
}

TEST_F(SharedMemoryBytesTest, ASegmentIsRemovedOnlyOnceNobodyIsAttached) {
  EXPECT_FALSE(remove_unused_shared_memory()) << "no segment to ask about";
  kv::registry::init_shared_probe_registry();
  ASSERT_EQ(write_shared_memory_byte(0x42, 50), 50u);
  // True does not mean that the segment is gone, only that there was one to ask about: this
  // process is attached, so it stays.
  EXPECT_TRUE(remove_unused_shared_memory());
  EXPECT_EQ(read_shared_memory_byte(50), 0x42) << "still in place while this process is attached";
  // With size 0 and no create flag, shmget only looks the key up, so this check cannot bring the
  // segment back by itself.
  const int id = ::shmget(registry.key(), 0, 0);
  ASSERT_GE(id, 0);
  kv::registry::finalize_shared_probe_registry();
  EXPECT_TRUE(remove_unused_shared_memory());
  EXPECT_LT(::shmget(registry.key(), 0, 0), 0) << "gone once nobody uses it";
}

}  // namespace
}  // namespace prog_support_test
