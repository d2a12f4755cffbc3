// The device description as this library reads it and the cable's idle state
// before a target is prepared.
#include <exception>
#include <string>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/ddf_parser.h"
#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"
#include "kv/ini_file.h"
#include "kv/probe/probe_contact.h"
#include "kv/prog/arm/clock_measurement.h"
#include "kv/prog/arm/device_ids.h"
#include "kv/trace_log.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"

namespace kv::prog {
namespace {

constexpr std::uint8_t kDataRegisterIdle = 0xFC;
constexpr std::uint8_t kControlRegisterIdle = 0x04;
constexpr std::uint32_t kControlRegisterOffset = 2;

bool link_needs_reset() {
  const transport::PortClass* port = transport::port_class_of(transport::open_port_state().open_port_number);
  return port != nullptr && (port->hardware_kind == transport::KVhardware_type::KVUSBTethra ||
                             port->hardware_kind == transport::KVhardware_type::KVHalberdTorvex);
}

}  // namespace

void prepare_cable() {
  if (link_needs_reset()) probe::RESET_CABLE();
  const std::uint32_t base = transport::open_port_state().port_base_address;
  arm::write_port_register(base, kDataRegisterIdle);
  arm::write_port_register(base + kControlRegisterOffset, kControlRegisterIdle);
}

// The shared reader with this library's two differences put back after it:
// the core count belongs to the engine's own selection, and the low-power
// debug kinds are not used here. The device-ID addresses are this library's own keys.
void read_device_description(const char* file_name) {
  const std::int32_t core_count = get_core_count();
  const std::string path = file_name == nullptr ? std::string() : std::string(file_name);
  try {
    arm::parse_device_description(path);
    read_device_id_addresses(IniFile::load(path).value_or(IniFile{}));
  } catch (const std::exception& e) {
    debug_log(std::string("device description read stopped: ") + e.what());
  }
  set_core_count(core_count);
  arm::arm_device_settings().low_power_support = arm::kvlp_unsupported;
}

}  // namespace kv::prog
