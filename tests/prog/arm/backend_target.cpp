/*
 * Builds the emulated target in layers and points the library's global device records at it. plug
 * makes the core, wraps its bus in the optional system-call and oscillator layers, opens the probe
 * stack on the outermost one and writes the records last, so a test that wants other settings must
 * make them after plug. The read helpers go straight to the core and add no probe requests.
 */
#include "backend_target.h"

#include <fstream>
#include <iterator>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/cortex_m.h"
#include "kvfw/firmware.h"

namespace kv::testing {
namespace {

using kvemu::cortex_m::CoreType;

std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  EXPECT_FALSE(bytes.empty()) << path;
  return bytes;
}

kv::arm::arm_core_type product_type(CoreType type) {
  return type == CoreType::m0plus ? kv::arm::cortex_M0plus : kv::arm::cortex_M4;
}

}  // namespace

void BackendTarget::plug(BackendTargetConfig config) {
  kvemu::cortex_m::CoreConfig core_config = kvemu::cortex_m::default_config(config.type);
  if (config.megahertz || config.oscillator) {
    kvemu::cortex_m::ClockedExecution clocked;
    clocked.now_microseconds = [this] { return stack.clock().now(); };
    clocked.cycles_per_instruction = config.cycles_per_instruction;
    clocked.access_microseconds = config.access_microseconds;
    if (config.oscillator) {
      oscillator = std::make_shared<kvemu::arm::TrimmedOscillator>(*config.oscillator);
      // An oscillator takes precedence over a fixed frequency. The lambda holds a raw pointer
      // because the core keeps it, while the oscillator is later given the bus leading back to
      // that core; shared ownership here could keep both alive for good.
      clocked.megahertz = [o = oscillator.get()] { return o->megahertz(); };
    } else {
      clocked.megahertz = [mhz = *config.megahertz] { return mhz; };
    }
    core_config.clocked = clocked;
  }
  core = std::make_shared<kvemu::cortex_m::CortexMCore>(core_config);
  std::shared_ptr<kvemu::arm::DebugBus> bus = core;
  if (config.system_calls) {
    system_calls = std::make_shared<kvemu::arm::SystemCallBus>(*core, bus, *config.system_calls);
    bus = system_calls;
  }
  // Wrapped last, the oscillator is the first to see an access; with both layers configured the
  // order is oscillator, system calls, core.
  if (oscillator) {
    oscillator->set_inner(bus);
    bus = oscillator;
  }
  FullStackConfig stack_config;
  stack_config.protocol = config.protocol;
  stack_config.target.bus = bus;
  stack_config.target.device = core;
  stack_config.target.mem_ap = kvemu::cortex_m::mem_ap_config_for(config.type);
  if (config.mdm) {
    mdm = std::make_shared<kvemu::arm::MdmAp>(*core, *config.mdm);
    stack_config.extra_aps[1] = mdm;
  }
  ASSERT_TRUE(stack.open(std::move(stack_config)));
  if (mdm) stack.target().mem_ap().set_gate(mdm);
  stack.target().on_reset_line([this](bool asserted) { reset_line.push_back(asserted); });
  stack.target().on_probe_wait([this](std::int64_t microseconds) { stack.clock().advance(microseconds); });
  if (config.load_firmware) {
    firmware = read_file(config.type == CoreType::m0plus ? KVFW_M0P_BIN : KVFW_M4_BIN);
    ASSERT_TRUE(core->load(0, firmware));
  }

  kv::arm::armDeviceSettingsType& device = kv::arm::arm_device_settings();
  device.hard_reset = kv::arm::hard_reset_low_during_debug_entry;
  device.low_power_support = kv::arm::kvlp_unsupported;
  device.mdm_exists = config.mdm.has_value();
  // Must equal the index under which the MDM-AP was put into extra_aps.
  device.mdm_apsel = 1;
  device.unsecure_support = config.mdm ? kv::arm::unsecure_Norvid_normal : kv::arm::unsecure_unsupported;
  device.soft_reset = config.mdm ? kv::arm::soft_reset_mdm : kv::arm::soft_reset_aircr;
  device.boot_base_address = 0;
  kv::arm::core_settings_type& core_settings = kv::arm::current_core_settings();
  core_settings.core_type = product_type(config.type);
  core_settings.ram_load_address = 0x20008000;
}

std::uint32_t BackendTarget::peek_word(std::uint32_t address) const {
  std::vector<std::uint8_t> b(4);
  EXPECT_TRUE(core->peek(address, b));
  // Little-endian: bytes 00 BF 00 BF give 0xBF00BF00. The top byte is widened to unsigned first,
  // since as an int a value from 0x80 up would shift into the sign bit.
  return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
}

// Word 1 of the vector table at address 0 is the reset vector, with bit 0 marking Thumb state.
// Clearing it, 0x411 to 0x410 for example, makes it comparable with a halted PC.
std::uint32_t BackendTarget::reset_handler() const { return peek_word(4) & ~1u; }

std::uint32_t BackendTarget::demcr() {
  std::uint32_t value = 0;
  EXPECT_TRUE(core->read(0xE000EDFC, 4, value));
  return value;
}

}  // namespace kv::testing
