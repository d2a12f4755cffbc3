/*
 * Checks that an assembly of the program connects its libraries through their hooks. common_hooks
 * lists the connections, each with a description and a test that uses the connection and reports
 * whether it works. expect_installed_by runs each test twice in a sandbox, once before the
 * caller's assemble function, when it must fail, and once after it, when it must pass. Tests that
 * need a probe install a CountingSink, which answers every exchange with zeros and counts them, so
 * reaching the probe is itself the evidence.
 */
#include "common_hook_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_packet_sink.h"
#include "kv/current_core.h"
#include "kv/probe/firmware_writers.h"
#include "kv/probe/object_file_loader.h"
#include "kv/probe/pirrel_binding.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_hooks.h"
#include "kv/probe/probe_protocol.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/transport/constdat.h"
#include "kv/transport/transport_hooks.h"

namespace assemblytest {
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
    // A zeroed reply and a success result let the calling code run on without a device; the values
    // it reads are of no interest here.
    std::fill(reply.begin(), reply.end(), std::uint8_t{0});
    return true;
  }
  void set_handshake_bad() override {}
  int exchanges = 0;
};

// A longword read on the current core as `type` reaches the probe.
bool reads_memory_as(kv::arm::arm_core_type type, std::uint32_t address) {
  CountingSink sink;
  kv::arm::ScopedShiftPacketSink use(sink);
  kv::arm::current_core_settings().core_type = type;
  kv::arm::arm_read_data_long(address);
  return sink.exchanges > 0;
}

}  // namespace

std::vector<Hook> common_hooks() {
  return {
      {"probe contact puts the back end on JTAG and uploads its presets",
       [] {
         // The hook is tested for being empty first, because calling an empty std::function
         // throws. An absent hook then counts as not working instead of ending the test with an
         // exception.
         const auto& upload = kv::probe::probe_layer_hooks().send_shift_pattern_table;
         if (!upload) return false;
         CountingSink sink;
         kv::arm::ScopedShiftPacketSink use(sink);
         // The debug mode is set before the upload because the upload passes it on to the back
         // end. Both effects are required: the JTAG protocol selected and exactly four exchanges
         // with the probe.
         kv::transport::connection_settings().debug_mode = kv::transport::kDebugModeJtag;
         upload();
         return kv::arm::dap_protocol() == kv::arm::kDapProtocolJtag && sink.exchanges == 4;
       }},
      {"the transports see the probe's handshake",
       [] {
         // The hook is asked in both states, good and then bad, so a function that returns a
         // constant cannot pass.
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
         // The three settings are made through the transport's hooks and read back from the ARM
         // back end, which shows that both sides share one state.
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
         // The PC is planted in core 2's cached register 15 before the switch. Selecting the core
         // must both move the back end to core 2 and make 0x1000 the current PC.
         kv::arm::core_registers(2).core[15] = {0x1000, false, true};
         kv::set_core_count(2);
         kv::select_core(2);
         return kv::arm_current_core() == 2 && kv::arm::current_pc() == 0x1000;
       }},
      {"the Cortex-M family reads the memory of a Cortex-M core",
       [] { return reads_memory_as(kv::arm::cortex_M4, 0x20000000); }},
      {"the Cortex-A family reads the memory of a Cortex-A core",
       [] { return reads_memory_as(kv::arm::cortex_A, 0x8000); }},
      {"the ARMv8 family reads the memory of an ARMv8 core",
       [] { return reads_memory_as(kv::arm::cortex_A53, 0x8000); }},
      {"the vector-core family reads the memory of the vector core",
       [] { return reads_memory_as(kv::arm::corvu2, 0x8000); }},
      {"the device defaults know the Cortex-M devices with their own unsecure sequence",
       [] {
         // The name has to be in place first, since the default settings are looked up for the
         // selected device. Without the Cortex-M device table the unsecure sequence would not be
         // the one this device needs.
         kv::arm::set_selected_device_name("KVS08RE16");
         kv::arm::arm_set_default_device_settings();
         return kv::arm::arm_device_settings().unsecure_support == kv::arm::unsecure_Norvid_FTMRE_RH;
       }},
      {"the update flow writes through this library's firmware writers",
       [] { return kv::probe::firmware_writers() == &kv::probe::probe_firmware_writers(); }},
      {"probe firmware that comes as an object file is read as S-record text",
       [] { return kv::probe::object_file_loader() == &kv::probe::srecord_text_loader(); }},
  };
}

void expect_installed_by(const std::vector<Hook>& hooks, const std::function<void()>& assemble) {
  for (const Hook& hook : hooks) {
    SCOPED_TRACE(hook.what);
    // Each hook gets a sandbox of its own, so a setting made by one test, such as a bad handshake
    // or a second core, cannot affect the next.
    kv::testing::SharedSandbox sandbox;
    // Not unit state: the sandbox leaves them as the last assembly put them.
    kv::probe::set_firmware_writers(nullptr);
    kv::probe::set_object_file_loader(nullptr);
    // A test that already passes here would prove nothing about the assembly, so it has to fail
    // first.
    EXPECT_FALSE(hook.works()) << "in place before the assembly";
    // The failed attempt may have changed state, such as the core type that reads_memory_as sets.
    // The restart comes before assemble so that the second attempt depends on the assembly alone.
    sandbox.restart();
    assemble();
    EXPECT_TRUE(hook.works());
  }
}

}  // namespace assemblytest
