// The FTDI wrappers against the stand-in D2XX library, and without it.
#include <gtest/gtest.h>

#include <functional>

#include "kit_test_support.h"
#include "kv/prog/link/ftdi_wrappers.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/transport/ftdi_d2xx.h"
#include "standin_control.h"

namespace kvtest {
namespace {

using namespace kv::prog;

class FtdiWrappersTest : public ::testing::Test {
 protected:
  FtdiWrappersTest() { sandbox.host.install(); }
  kv::testing::SharedSandbox sandbox;
};

// Pairs each wrapper with its name for the failure text. The first five entries return the status
// silently, the last five also write a report when they fail. Null handles will do, since both
// tests that run the table expect the calls to stop before the library. The list is static, so the
// returned reference stays valid.
const std::vector<std::pair<const char*, std::function<FT_STATUS()>>>& every_call() {
  static const std::vector<std::pair<const char*, std::function<FT_STATUS()>>> calls = {
      {"call_FT_Open",
       [] {
         // The opened handle goes into a local and is dropped; only the status matters here.
         FT_HANDLE h = nullptr;
         return call_FT_Open(0, h);
       }},
      {"call_FT_SetDataCharacteristics", [] { return call_FT_SetDataCharacteristics(nullptr, 8, 0, 0); }},
      {"call_FT_SetFlowControl", [] { return call_FT_SetFlowControl(nullptr, 0, 0x11, 0x13); }},
      {"call_FT_SetChars", [] { return call_FT_SetChars(nullptr, 0, false, 0, false); }},
      {"call_FT_SetLatencyTimer", [] { return call_FT_SetLatencyTimer(nullptr, 1); }},
      {"open_ftdi_by_description", [] { return open_ftdi_by_description("x"); }},
      {"set_ftdi_baud_rate", [] { return set_ftdi_baud_rate(); }},
      {"set_ftdi_data_characteristics", [] { return set_ftdi_data_characteristics(); }},
      {"set_ftdi_flow_control", [] { return set_ftdi_flow_control(); }},
      {"set_ftdi_chars", [] { return set_ftdi_chars(); }},
  };
  return calls;
}

TEST_F(FtdiWrappersTest, WithoutTheLibraryEveryCallAnswers7AndTheWrappersSaySo) {
  for (const auto& [name, call] : every_call()) EXPECT_EQ(call(), 7u) << name;
  // Ten calls give five reports, because the call_FT_ entries write nothing themselves.
  EXPECT_EQ(sandbox.host.output().size(), 5u) << "one report per wrapper";
  // This relies on the order of the table: set_ftdi_chars runs last, so its report is the last
  // line.
  EXPECT_EQ(status_lines(sandbox.host.output()).back(), "FT_SetChars failed: no D2XX library or entry (7)");
}

TEST_F(FtdiWrappersTest, ALibraryLackingAnEntryIsReportedOnceAndNotUsed) {
  FakeFtd2xx fake(KV_FTD2XX_PARTIAL_STANDIN);
  fake.add("P1", "Dual RS232");
  // One missing entry makes the whole load fail, even for calls whose own entries are present.
  EXPECT_FALSE(kv::transport::load_ftdi_library(KV_FTD2XX_PARTIAL_STANDIN));
  EXPECT_EQ(status_lines(sandbox.host.output()),
            (std::vector<std::string>{"FT_EE_Program not found in Kelvane USB-FTDI DLL."}));
  sandbox.host.clear_output();
  for (const auto& [name, call] : every_call()) EXPECT_EQ(call(), 7u) << name;
  EXPECT_EQ(fake.log(), "") << "nothing reached the library";
}

TEST_F(FtdiWrappersTest, SettingsReachTheOpenDeviceAndFailuresAreReported) {
  FakeFtd2xx fake;
  fake.add("P1", "USB <-> Serial Cable");
  fake.add("P2", "Dual RS232");
  fake.add("P3", "usb <-> serial");
  ASSERT_TRUE(kv::transport::load_ftdi_library(KV_FTD2XX_STANDIN));

  list_all_ftdi_devices();
  EXPECT_EQ(kv::transport::ftdi_device_count(), 3);
  list_ftdi_usb_bridge_devices();
  // The bridge listing replaces the full one. It matches the description without regard to case
  // and drops P2, so P3 moves up to place 2, counted from 1.
  ASSERT_EQ(kv::transport::ftdi_device_count(), 2);
  EXPECT_EQ(kv::transport::ftdi_serial(2).str(), "P3");

  // The setters take no arguments: they read this shared record, so it has to be filled before
  // they are called.
  FtdiPortSettings& settings = ftdi_port_settings();
  settings.baud_rate = 115200;
  settings.word_length = 8;
  settings.stop_bits = 2;
  settings.parity = 1;
  settings.flow_control = 0x0100;
  settings.event_char = 0x0D;
  settings.event_enabled = true;
  settings.error_char = 0x7E;
  // The open comes first because the setters name no device and work on the one opened last.
  EXPECT_EQ(open_ftdi_by_description("Dual RS232"), 0u);
  EXPECT_EQ(set_ftdi_baud_rate(), 0u);
  EXPECT_EQ(set_ftdi_data_characteristics(), 0u);
  EXPECT_EQ(set_ftdi_flow_control(), 0u);
  EXPECT_EQ(set_ftdi_chars(), 0u);
  // The log shows decimals: 0x0100 is 256, 0x0D is 13 and 0x7E is 126. The 17 and 19 of the flow
  // control and the last 0 of FT_SetChars were not set above, so they come from the record's
  // defaults.
  EXPECT_EQ(fake.log(),
            "FT_OpenEx(Dual RS232,2);FT_SetBaudRate(115200);FT_SetDataCharacteristics(8,2,1);"
            "FT_SetFlowControl(256,17,19);FT_SetChars(13,1,126,0);");
  EXPECT_TRUE(sandbox.host.output().empty());
  EXPECT_EQ(kv::transport::ftdi_last_status(), 0u);

  FT_HANDLE handle = nullptr;
  // The library counts devices from 0, so three devices end at index 2 and index 3 finds none.
  EXPECT_EQ(call_FT_Open(3, handle), 2u) << "the library's own answer";
  EXPECT_EQ(call_FT_SetLatencyTimer(handle, 4), 1u) << "a handle the library never gave";

  EXPECT_EQ(open_ftdi_by_description(std::string(60, 'D')), 2u);
  // The stored name holds at most 49 characters, so the 60 given are cut.
  EXPECT_EQ(settings.device_name, std::string(49, 'D'));
  // One line only: the two failed call_FT_ calls above left no report.
  EXPECT_EQ(status_lines(sandbox.host.output()),
            (std::vector<std::string>{"Open_USB_Device_By_Device_Description failed: device not found (2)"}));
  EXPECT_EQ(kv::transport::ftdi_last_status(), 2u);
  // The loaded library is shared by the whole process, so it is dropped here for tests that expect
  // none.
  kv::transport::unload_ftdi_library();
}

}  // namespace
}  // namespace kvtest
