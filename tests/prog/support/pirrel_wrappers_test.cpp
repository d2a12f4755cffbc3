// The probe-firmware library's speed, memory and target wrappers through our
// stand-in library, and their answers without it; this library's device
// close.
#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kv/probe/pirrel_binding.h"
#include "kv/prog/support/pirrel_wrappers.h"
#include "kvfake/pirrel_control.h"
#include "support_fixture.h"

namespace prog_support_test {
namespace {

using namespace kv::prog;

class PirrelWrappersTest : public SupportTest {
 protected:
  ~PirrelWrappersTest() override {
    kv::probe::unload_pirrel_library();
    if (handle != nullptr) dlclose(handle);
  }
  void load() {
    ASSERT_TRUE(kv::probe::load_pirrel_library(KV_PIRREL_V1_STANDIN));
    // RTLD_NOLOAD yields a handle only when the library is already in the process, so this is the
    // very copy the binding uses and not a second one with its own state. The call still adds a
    // reference, which the destructor releases.
    handle = dlopen(KV_PIRREL_V1_STANDIN, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto entry = reinterpret_cast<kvfake::FakePirrelControlEntry*>(dlsym(handle, "kvfake_pirrel_control"));
    control = entry();
    // Lines logged while loading are dropped, so the tests find only what their own calls write.
    log.clear();
  }

  kvfake::FakePirrelControl* control = nullptr;
  void* handle = nullptr;
};

TEST_F(PirrelWrappersTest, WithoutTheLibraryNothingIsCalledAndEachWrapperSaysWhy) {
  std::array<std::uint8_t, 4> data{};
  struct Case {
    const char* line;
    std::function<bool()> call;
  };
  // load() is not called in this test. Each entry pairs a call with the line it must log; the
  // speed is a number, so "!= 0" turns its answer of 0 into the false that the loop expects of
  // every entry.
  const std::vector<Case> cases{
      {"pirrel_set_target_speed Early Exit - pirrel library is not loaded",
       [] { return pirrel_set_target_speed(1000); }},
      {"pirrel_get_speed - exit - pirrel library is not loaded", [] { return pirrel_get_speed() != 0; }},
      {"pirrel_do_write_block - exit - pirrel library is not loaded",
       [&] { return pirrel_do_write_block(1, 2, 0, data.data(), 4); }},
      {"pirrel_do_write_fill - exit - pirrel library is not loaded",
       [&] { return pirrel_do_write_fill(1, 2, 0, data.data(), 4); }},
      {"pirrel_do_read_block - exit - pirrel library is not loaded",
       [&] { return pirrel_do_read_block(1, 2, 0, data.data(), 4); }},
      {"pirrel_do_target_reset - exit - pirrel library is not loaded",
       [] { return pirrel_do_target_reset(); }},
      {"pirrel_do_target_halt - exit - pirrel library is not loaded", [] { return pirrel_do_target_halt(); }},
      {"pirrel_do_target_go - exit - pirrel library is not loaded", [] { return pirrel_do_target_go(); }},
      {"pirrel_do_target_step - exit - pirrel library is not loaded", [] { return pirrel_do_target_step(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_FALSE(c.call());
    EXPECT_TRUE(logged(c.line));
  }
}

TEST_F(PirrelWrappersTest, SpeedsArePassedTwiceAndReportedInUnitsOf500) {
  load();
  EXPECT_FALSE(pirrel_set_target_speed(0));
  EXPECT_FALSE(pirrel_set_target_speed(-5));
  EXPECT_EQ(std::int32_t{control->set_speed_calls}, 0) << "a speed of 0 or below never reaches the library";
  EXPECT_TRUE(pirrel_set_target_speed(1000));
  EXPECT_EQ(std::uint32_t{control->speed_set}, 2000u);
  EXPECT_TRUE(logged("pirrel_set_speed result is: TRUE"));
  EXPECT_TRUE(logged("pirrel target speed is: 1000"));

  // 3 units of 500 make 1500.
  control->speed_reported = 3;
  EXPECT_EQ(pirrel_get_speed(), 1500u);
  control->target_result = kv::probe::pirrel_error_usb_transport;
  EXPECT_EQ(pirrel_get_speed(), 0u);
  EXPECT_EQ(kv::probe::pirrel_last_error_status(), kv::probe::pirrel_error_usb_transport);
  EXPECT_FALSE(pirrel_set_target_speed(1000));
  EXPECT_TRUE(logged("pirrel_set_speed result is: FALSE"));
}

TEST_F(PirrelWrappersTest, MemoryBlocksAndTargetControlReachTheLibraryAndKeepItsStatus) {
  load();
  std::array<std::uint8_t, 4> written{0xDE, 0xAD, 0xBE, 0xEF};
  EXPECT_TRUE(pirrel_do_write_block(4, 1, 0x100, written.data(), 4));
  EXPECT_EQ(control->last_access[0], 4);
  EXPECT_EQ(control->last_access[1], 1);
  // The read starts one byte before the written block and ends one byte after it. The 0xFF at both
  // ends shows that the write changed nothing outside 0x100 to 0x103.
  std::array<std::uint8_t, 6> read{};
  EXPECT_TRUE(pirrel_do_read_block(4, 1, 0xFF, read.data(), 6));
  EXPECT_EQ(read, (std::array<std::uint8_t, 6>{0xFF, 0xDE, 0xAD, 0xBE, 0xEF, 0xFF}));
  std::uint8_t fill = 0x5A;
  // Two bytes from 0x101 are filled, so DE AD BE EF becomes DE 5A 5A EF. Index 1 shows the fill's
  // start and index 3 the first byte it must leave alone.
  EXPECT_TRUE(pirrel_do_write_fill(1, 0, 0x101, &fill, 2));
  EXPECT_TRUE(pirrel_do_read_block(4, 1, 0x100, read.data(), 4));
  EXPECT_EQ(read[1], 0x5A);
  EXPECT_EQ(read[3], 0xEF);
  // Four bytes starting two before the end of the flash would run two bytes past it, so the read
  // is refused as a whole.
  EXPECT_FALSE(pirrel_do_read_block(4, 1, kvfake::kFakePirrelFlashSize - 2, read.data(), 4));
  EXPECT_EQ(kv::probe::pirrel_last_error_status(), kv::probe::pirrel_error_invalid_parameter);

  EXPECT_TRUE(pirrel_do_target_reset());
  EXPECT_EQ(control->last_reset_kind, kv::probe::eHardReset_to_DebugMode);
  EXPECT_TRUE(pirrel_do_target_halt());
  EXPECT_TRUE(pirrel_do_target_step());
  EXPECT_TRUE(pirrel_do_target_go());
  // One call each of halt, step and go adds up to 3, so no wrapper repeats its library call.
  EXPECT_EQ(std::int32_t{control->halt_calls} + control->step_calls + control->go_calls, 3);
  control->target_result = kv::probe::pirrel_error_cmd_failed;
  EXPECT_FALSE(pirrel_do_target_go());
  EXPECT_EQ(kv::probe::pirrel_last_error_status(), kv::probe::pirrel_error_cmd_failed);
}

TEST_F(PirrelWrappersTest, ClosingCallsTheLibraryOnlyForAnOpenDevice) {
  load();
  // The library is loaded but no device has been opened, so the close only logs and the library's
  // close count stays at 0.
  kv::probe::pirrel_close_device();
  EXPECT_TRUE(logged("pirrel_close_device - ignored, device not open"));
  EXPECT_EQ(std::int32_t{control->close_calls}, 0);

  // The device has to be described before the enumeration, which in turn comes before the opening
  // by serial number.
  control->device_count = 1;
  control->versions[0][3] = kv::probe::eNorvid;
  kv::probe::pirrel_enumerate_usb_devices();
  ASSERT_TRUE(kv::probe::pirrel_open_device("SER01"));
  // The count is taken after the opening, so that closes made while enumerating or opening do not
  // matter; just one more may follow.
  const std::int32_t closes = control->close_calls;
  kv::probe::pirrel_close_device();
  EXPECT_FALSE(kv::probe::pirrel_device_open());
  EXPECT_EQ(std::int32_t{control->close_calls}, closes + 1);
  EXPECT_TRUE(logged("pirrel_close_device - end"));
  EXPECT_TRUE(logged("pirrel_last_error_status = 00000000"));
}

}  // namespace
}  // namespace prog_support_test
