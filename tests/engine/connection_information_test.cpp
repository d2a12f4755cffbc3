// Releasing the probe for another program and taking it back, and the
// connection settings saved on the way and when the library unloads.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine_target.h"
#include "kv/arm/core_family.h"
#include "kv/debugcore_api.h"
#include "kv/serial/serial_library.h"
#include "kv/transport/paradrv.h"
#include "kv/usb/wdusb_decl.h"
#include "kvemu/sap/programmer_model.h"
#include "kvemu/sap/usb_programmer.h"
#include "library_lifecycle.h"

namespace {

using enginetest::EngineTarget;

constexpr std::uint32_t kDhcsr = 0xE000EDF0;
constexpr std::uint32_t kDebugEnabledRunning = 0xA05F0001;

std::size_t writes_of(const kv::testing::FakeHost& host, const std::string& key) {
  std::size_t n = 0;
  for (const auto& w : host.write_calls()) n += w.section == "STARTUP" && w.key == key;
  return n;
}

bool mapped(const std::string& library) {
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) ::dlclose(handle);
  return handle != nullptr;
}

TEST(ConnectionInformation, ReleasesTheUsbProbeAndTakesItBackInDebugMode) {
  EngineTarget t;
  ASSERT_TRUE(t.init_interface());
  t.probe().core().write(kDhcsr, 4, kDebugEnabledRunning);
  save_connection_information_to_ini();
  EXPECT_EQ(t.open_usb_handles(), 0u);
  EXPECT_EQ(writes_of(t.host(), "PORT"), 1u);
  EXPECT_EQ(t.host().setting("STARTUP", "USE_SWD"), "1");
  EXPECT_FALSE(t.core_halted());
  load_connection_information_from_ini();
  EXPECT_EQ(t.open_usb_handles(), 1u);
  EXPECT_TRUE(kv::transport::port_is_open());
  EXPECT_TRUE(t.core_halted());
  EXPECT_EQ(t.state().exception_flag, 0);
}

TEST(ConnectionInformation, ALoadWithoutARelease_OnlyEntersDebugModeAgain) {
  EngineTarget t;
  ASSERT_TRUE(t.init_interface());
  t.probe().core().write(kDhcsr, 4, kDebugEnabledRunning);
  load_connection_information_from_ini();
  EXPECT_EQ(t.open_usb_handles(), 1u);
  EXPECT_TRUE(t.core_halted());
}

// A USB programmer is reopened by the serial the port table keeps for its
// own port, here the second of two programmers (port 102). The emulated
// programmers have no target behind them, so the core family does nothing.
TEST(ConnectionInformation, AUsbProgrammerIsReopenedByTheSerialOfItsPort) {
  EngineTarget t;
  kv::arm::CoreFamily no_target;
  kvemu::sap::ProgrammerModel first, second;
  kvemu::UsbBusRegistry& buses = t.usb_buses();
  buses.plug(1, kvemu::sap::make_usb_programmer(first, "HB-USB-1"));
  buses.plug(1, kvemu::sap::make_usb_programmer(second, "HB-USB-2"));
  ASSERT_TRUE(t.init_interface());
  kv::transport::invalidate_port_list();
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(102));
  ASSERT_EQ(kv::transport::open_port_state().port_interface_kind,
            kv::transport::KVinterface_type::KVUsbWinDriver);
  const std::string serial = kv::usb::get_current_usb_device_serial().str();
  EXPECT_NE(serial, "");
  kv::arm::ScopedCoreFamily use(kv::arm::CoreFamilyKind::cortex_m, no_target);
  save_connection_information_to_ini();
  EXPECT_EQ(t.open_usb_handles(), 0u);
  load_connection_information_from_ini();
  EXPECT_EQ(kv::usb::get_current_usb_device_serial(), serial);
  EXPECT_EQ(t.open_usb_handles(), 1u);
}

TEST(ConnectionInformation, TheUnloadRoutineSavesTheConnectionSettingsAndReleasesTheProbe) {
  EngineTarget t;
  t.host().set_setting("STARTUP", "USE_SWD", "0");
  ASSERT_TRUE(t.init_interface());
  const std::size_t before = writes_of(t.host(), "USE_SWD");
  kv::debugcore::unload_debug_library();
  EXPECT_EQ(writes_of(t.host(), "USE_SWD"), before + 1);
  EXPECT_EQ(t.host().setting("STARTUP", "USE_SWD"), "0");
  EXPECT_EQ(t.open_usb_handles(), 0u);
}

// What the library's dlclose runs also ends the serial-port library that a
// serial port's open loaded: it leaves the process with the debug library.
TEST(ConnectionInformation, TheUnloadRoutineUnloadsTheSerialPortLibrary) {
  EngineTarget t;
  const std::string placed = t.support_folder() + kv::serial::kSerialLibraryName;
  std::filesystem::copy_file(KV_SERIALCM2_LIBRARY, placed);
  ASSERT_TRUE(t.init_interface());
  ASSERT_TRUE(kv::serial::load_serial_library());
  ASSERT_TRUE(mapped(placed));
  kv::debugcore::unload_debug_library();
  EXPECT_FALSE(kv::serial::serial_library_loaded());
  EXPECT_FALSE(mapped(placed));
}

}  // namespace
