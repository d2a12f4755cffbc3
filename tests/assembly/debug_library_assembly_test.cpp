// Every hook through which a lower layer of the debug library reaches a
// higher one, and every core family, is in place after the assembly, each
// seen doing its job. (The connect tests through the whole stack are in
// tests/arm: with the Cortex-M family and the preset upload left out they
// fail.)
#include "kv/assembly/debug_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_packet_sink.h"
#include "kv/current_core.h"
#include "kv/host_services.h"
#include "kv/probe/firmware_writers.h"
#include "kv/probe/object_file_loader.h"
#include "kv/probe/pirrel_binding.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_hooks.h"
#include "kv/probe/probe_protocol.h"
#include "kv/serial/serial_library.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/transport/constdat.h"
#include "kv/transport/transport_hooks.h"

namespace {

// Counts the probe commands of the shift queue; a USB probe on the kit driver.
class CountingSink final : public kv::arm::ShiftPacketSink {
 public:
  kv::transport::TransportKind transport_kind() override { return kv::transport::TransportKind::usb_probe; }
  kv::transport::usbtethra_type_type usb_driver() override {
    return kv::transport::usbtethra_type_type::Usbtethra_WD;
  }
  std::uint32_t max_packet_size() override { return 1200; }
  bool exchange(std::span<const std::uint8_t>, kv::arm::ProbeTimeout,
                std::span<std::uint8_t> reply) override {
    ++exchanges;
    std::fill(reply.begin(), reply.end(), std::uint8_t{0});
    return true;
  }
  void set_handshake_bad() override {}
  int exchanges = 0;
};

// A longword read on the current core as `type` reaches the probe.
bool reads_memory_as(kv::arm::arm_core_type type) {
  CountingSink sink;
  kv::arm::ScopedShiftPacketSink use(sink);
  kv::arm::current_core_settings().core_type = type;
  kv::arm::arm_read_data_long(0x8000);
  return sink.exchanges > 0;
}

struct Hook {
  const char* what;
  std::function<bool()> works;
};

TEST(DebugLibraryAssembly, InstallsEveryHookThatReachesUpALayer) {
  const Hook hooks[] = {
      {"probe contact puts the back end on JTAG and uploads its presets",
       [] {
         const auto& upload = kv::probe::probe_layer_hooks().send_shift_pattern_table;
         if (!upload) return false;
         CountingSink sink;
         kv::arm::ScopedShiftPacketSink use(sink);
         kv::transport::connection_settings().debug_mode = kv::transport::kDebugModeJtag;
         upload();
         return kv::arm::dap_protocol() == kv::arm::kDapProtocolJtag && sink.exchanges == 4;
       }},
      {"the first probe contact runs the update check (which starts by clearing the last one's result)",
       [] {
         const auto& check = kv::probe::probe_layer_hooks().check_firmware_update;
         if (!check) return false;
         kv::probe::set_probe_update_performed(true);
         return !check("9.12") && !kv::probe::probe_update_performed();
       }},
      {"the transports see the probe's handshake",
       [] {
         const auto& good = kv::transport::probe_protocol_hooks().handshake_good;
         if (!good || !good()) return false;
         kv::probe::set_HS_ERROR(kv::probe::kHsBad);
         return !good();
       }},
      {"the transports send the shift speed through the probe",
       [] {
         const auto& send = kv::transport::probe_protocol_hooks().send_shift_speed;
         if (!send) return false;
         send(7);
         return kv::probe::current_shift_speed() == 7;
       }},
      {"the connection settings set the daisy chain",
       [] {
         const kv::transport::JtagChainHooks& chain = kv::transport::jtag_chain_hooks();
         if (!chain.set_user_daisy_chain || !chain.set_numbits_pre_ir || !chain.set_tap_num) return false;
         chain.set_user_daisy_chain(true);
         chain.set_numbits_pre_ir(5);
         chain.set_tap_num(2);
         return kv::arm::is_jtag_daisy_chain() && kv::arm::get_jtag_numbits_pre_ir() == 5 &&
                kv::arm::get_jtag_tap_num() == 2;
       }},
      {"the USB probe layer lists the probe-firmware library's devices",
       [] { return kv::transport::probe_firmware_devices() == &kv::probe::pirrel_probe_firmware_devices(); }},
      {"the engine's core selection switches the back end and takes the core's PC",
       [] {
         kv::arm::core_registers(2).core[15] = {0x1000, false, true};
         kv::set_core_count(2);
         kv::select_core(2);
         return kv::arm_current_core() == 2 && kv::arm::current_pc() == 0x1000;
       }},
      {"the Cortex-M family reads the memory of a Cortex-M core",
       [] {
         CountingSink sink;
         kv::arm::ScopedShiftPacketSink use(sink);
         kv::arm::current_core_settings().core_type = kv::arm::cortex_M4;
         kv::arm::arm_read_data_long(0x20000000);
         return sink.exchanges > 0;
       }},
      {"the Cortex-A family reads the memory of a Cortex-A core",
       [] {
         CountingSink sink;
         kv::arm::ScopedShiftPacketSink use(sink);
         kv::arm::current_core_settings().core_type = kv::arm::cortex_A;
         kv::arm::arm_read_data_long(0x8000);
         return sink.exchanges > 0;
       }},
      {"the ARMv8 family reads the memory of an ARMv8 core",
       [] { return reads_memory_as(kv::arm::cortex_A53); }},
      {"the vector-core family reads the memory of the vector core",
       [] { return reads_memory_as(kv::arm::corvu2); }},
      {"the device defaults know the Cortex-M devices with their own unsecure sequence",
       [] {
         kv::arm::set_selected_device_name("KVS08RE16");
         kv::arm::arm_set_default_device_settings();
         return kv::arm::arm_device_settings().unsecure_support == kv::arm::unsecure_Norvid_FTMRE_RH;
       }},
      {"the update flow writes through this library's firmware writers",
       [] { return kv::probe::firmware_writers() == &kv::probe::probe_firmware_writers(); }},
      {"probe firmware that comes as an object file is read as S-record text",
       [] { return kv::probe::object_file_loader() == &kv::probe::srecord_text_loader(); }},
  };
  for (const Hook& hook : hooks) {
    SCOPED_TRACE(hook.what);
    kv::testing::SharedSandbox sandbox;
    // Not unit state: the sandbox leaves them as the last assembly put them.
    kv::probe::set_firmware_writers(nullptr);
    kv::probe::set_object_file_loader(nullptr);
    EXPECT_FALSE(hook.works()) << "in place before the assembly";
    sandbox.restart();
    kv::assembly::assemble_debug_library();
    EXPECT_TRUE(hook.works());
  }
}

// The library's unload ends its units: what the session chose reaches the
// host's store, written as the load reads it.
TEST(DebugLibraryAssembly, FinishSavesTheConnectionSettingsThroughTheHost) {
  kv::testing::SharedSandbox sandbox;
  sandbox.host.install();
  kv::assembly::assemble_debug_library();
  EXPECT_EQ(kv::transport::connection_device_names(),
            std::vector<std::string>{std::string(kv::transport::kAutodetectDeviceName)});
  kv::transport::ConnectionSettings& settings = kv::transport::connection_settings();
  settings.port_number = 45;
  settings.interface_selection = 3;
  settings.debug_mode = kv::transport::kDebugModeJtag;
  settings.reset_delay = 77;
  EXPECT_TRUE(sandbox.host.write_calls().empty()) << "nothing is saved before the end";

  kv::assembly::finish_debug_library();
  EXPECT_EQ(sandbox.host.setting("STARTUP", "PORT"), "45");
  EXPECT_EQ(sandbox.host.setting("STARTUP", "interface_selection"), "3");
  EXPECT_EQ(sandbox.host.setting("STARTUP", "USE_SWD"), "0");
  EXPECT_EQ(sandbox.host.setting("STARTUP", "RESET_DELAY"), "77");
  EXPECT_EQ(sandbox.host.setting("STARTUP", "SHOWDIALOG"), "1");
  EXPECT_TRUE(kv::transport::connection_device_names().empty()) << "the unit's lists go at its end";
  EXPECT_FALSE(kv::serial::load_serial_library())
      << "nothing loads the serial-port library during the unload";

  kv::transport::connection_settings() = {};
  kv::transport::load_connection_settings();
  EXPECT_EQ(kv::transport::connection_settings().reset_delay, 77) << "what was saved loads again";
  EXPECT_EQ(kv::transport::connection_settings().debug_mode, kv::transport::kDebugModeJtag);
}

}  // namespace
