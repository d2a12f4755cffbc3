// The host's C records as the library reads and fills them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kv/engine/host_interface.h"
#include "kv/gui_decl.h"
#include "kv/host_record_binding.h"
#include "kv/host_services.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/transport/constdat.h"
#include "kv/transport/transport_hooks.h"
#include "record_host.h"

namespace {

// The records are built on the sandbox's host, so `sandbox` has to be declared first.
class HostRecordTest : public ::testing::Test {
 protected:
  kv::testing::SharedSandbox sandbox;
  enginetest::RecordHost records{sandbox.host};
};

TEST_F(HostRecordTest, TheSlotsOfTheRecordAreTheHostServices) {
  sandbox.host.set_folder("/opt/ide/plugin.so");
  sandbox.host.set_setting("STARTUP", "PORT", "-3");
  kv::engine::store_host_callbacks(*records.callbacks());
  kv::host_status_write("abc");
  // The literal is split because "\x01e" would be read as the single hex escape 0x1E. The inner
  // 0x01 reaches the host as a blank while the last one stays, which gives "d e\x01" and the line
  // end. The fake host puts U before status text and E before error text.
  kv::host_error_writeln(
      "d\x01"
      "e\x01");
  EXPECT_EQ(sandbox.host.output(), (std::vector<std::string>{"Uabc", "Ed e\x01\n"}));
  // The blanks around the key are gone when the host sees it, so the stored "-3" is found and
  // converted, and the default 7 is not used.
  EXPECT_EQ(kv::host_read_setting_integer("x.ini", " STARTUP ", " PORT", 7), -3);
  ASSERT_EQ(sandbox.host.read_calls().size(), 1u);
  EXPECT_EQ(sandbox.host.read_calls()[0].key, "PORT");
  EXPECT_EQ(sandbox.host.read_calls()[0].limit, 249);
  kv::host_write_setting_boolean("x.ini", "STARTUP", "USE_SWD", true);
  EXPECT_EQ(sandbox.host.setting("STARTUP", "USE_SWD"), "1");
  EXPECT_EQ(kv::host_get_folder(), "/opt/ide/plugin.so");
  EXPECT_FALSE(kv::host_javalink_connected());
  sandbox.host.set_javalink_connected(true);
  EXPECT_TRUE(kv::host_javalink_connected());
  // The library holds the address of the host's own record, so what it writes there is visible
  // through records.state().
  EXPECT_EQ(kv::engine::interface_state_record(), &records.state());
}

TEST_F(HostRecordTest, EmptySlotsMeanTheHostOffersNothing) {
  // Value-initialised, so every slot is null and each service below must cope without one.
  callback_struct_type empty{};
  kv::engine::store_host_callbacks(empty);
  kv::host_status_writeln("dropped");
  // The default comes back with its blanks, unlike the key, which is trimmed.
  EXPECT_EQ(kv::host_read_setting("x.ini", "S", "K", " default "), " default ");
  EXPECT_EQ(kv::host_get_folder(), "");
  EXPECT_FALSE(kv::host_javalink_connected());
  kv::host_javalink_shutdown();
  EXPECT_TRUE(sandbox.host.output().empty());
  EXPECT_EQ(kv::engine::interface_state_record(), nullptr);
  // Without a state record there is nowhere to keep the flag, so setting it has no effect and it
  // reads back as false.
  kv::engine::set_exception_flag();
  EXPECT_FALSE(kv::engine::exception_flag());
}

TEST_F(HostRecordTest, TheMuteByteOfTheStateRecordSilencesHostOutput) {
  kv::engine::store_host_callbacks(*records.callbacks());
  // Using 2 shows that muting does not depend on the value 1. The muted line is dropped rather
  // than held back, so only "heard" arrives later.
  records.state().suppress_output = 2;
  kv::host_status_writeln("muted");
  records.state().suppress_output = 0;
  kv::host_status_writeln("heard");
  EXPECT_EQ(sandbox.host.output(), std::vector<std::string>{"Uheard\n"});
}

// The shared units' termination flags the host's record too, at offset 282.
TEST_F(HostRecordTest, TerminationSetsTheExceptionFlagOfTheRecord) {
  kv::engine::store_host_callbacks(*records.callbacks());
  EXPECT_THROW(kv::terminate_program(), kv::CommandException);
  // Looks at the raw byte, so a shifted record layout fails here even where access by field name
  // would still work.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&records.state());
  EXPECT_EQ(bytes[282], 1);
  EXPECT_TRUE(kv::engine::exception_flag());
  kv::engine::clear_exception_flag();
  EXPECT_EQ(bytes[282], 0);
}

TEST_F(HostRecordTest, TheDeviceNameIsReadWithinItsCapacity) {
  kv::engine::store_host_callbacks(*records.callbacks());
  records.set_device_name("Norvid_K64_MK64FN1M0VLL12");
  EXPECT_EQ(kv::engine::selected_device_name(), "Norvid_K64_MK64FN1M0VLL12");
  // A length beyond the field's capacity is cut to 50, which keeps the read inside the name field.
  records.device().device_name.length = 200;
  EXPECT_EQ(kv::engine::selected_device_name().size(), 50u);
  records.state().device = nullptr;
  EXPECT_EQ(kv::engine::selected_device_name(), "");
}

// The 80-bit float goes in as its 10 raw bytes: 25.5 is sign 0, exponent
// 0x4003, mantissa 0xCC00000000000000.
TEST_F(HostRecordTest, TheTrimAndPartitionSettingsArePublishedIntoTheRecord) {
  kv::engine::store_host_callbacks(*records.callbacks());
  sandbox.host.set_setting("KVDEBUG", "DOTRIM", "1");
  sandbox.host.set_setting("KVDEBUG", "CUSTOM_TRIM", "1");
  // The setting holds hundredths: 2550 is published as 25.5.
  sandbox.host.set_setting("KVDEBUG", "VESK_TRIM_OVERRIDE_REFERENCE_FREQUENCY", "2550");
  sandbox.host.set_setting("KVDEBUG", "DO_PARTITIONING", "1");
  sandbox.host.set_setting("KVDEBUG", "PARTITION_PARAM", "772");
  kv::transport::load_connection_settings();
  // Copies the loaded settings into the record, so it must come after load_connection_settings.
  kv::engine::publish_interface_state_fields();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&records.state());
  EXPECT_EQ(bytes[334], 1);
  EXPECT_EQ(bytes[358], 1);
  // Lowest byte first: the mantissa ends in 0xCC, then 0x4003 follows as 0x03, 0x40. 25.5 is
  // 1.59375 times 2 to the 4th, and the exponent bias 0x3FFF plus 4 gives 0x4003.
  const std::uint8_t frequency[10] = {0, 0, 0, 0, 0, 0, 0, 0xCC, 0x03, 0x40};
  EXPECT_EQ(std::memcmp(bytes + 374, frequency, 10), 0);
  EXPECT_EQ(bytes[1203], 1);
  // Low byte first: 772 is 0x0304, so the bytes are 4 and 3, and 4 + 3 * 256 is 772 again.
  EXPECT_EQ(bytes[1204] | bytes[1205] << 8, 772);
  EXPECT_EQ(kv::long_double_of(records.state().trim_reference_frequency), 25.5L);
}

}  // namespace
