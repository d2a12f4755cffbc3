/*
 * Reads the device-ID addresses and the ID mask from a device description and keeps them in one
 * shared record. Each read overwrites the six values, so the getter shows the latest description.
 */
#include "kv/prog/arm/device_ids.h"

#include <string>
#include <string_view>

#include "kv/ini_file.h"
#include "kv/kstring.h"
#include "kv/unit_state.h"

namespace kv::prog {
namespace {

constexpr std::string_view kSection = "deviceIds";

DeviceIdAddresses& state() {
  static UnitState<DeviceIdAddresses> s;
  return *s;
}

// Text that does not convert gives 0. The value passes through a signed integer, and the cast
// restores it: -1 becomes 0xFFFFFFFF.
std::uint32_t hex_key(const IniFile& ini, std::string_view key) {
  std::int32_t value = 0;
  if (!str_to_long("$" + ini.read_string(kSection, key, "ABABABAB"), value)) return 0;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

const DeviceIdAddresses& device_id_addresses() { return state(); }

void read_device_id_addresses(const IniFile& description) {
  DeviceIdAddresses& ids = state();
  ids.uid_high = hex_key(description, "uidhaddress");
  ids.uid_middle_high = hex_key(description, "uidmhaddress");
  ids.uid_middle_low = hex_key(description, "uidmladdress");
  ids.uid_low = hex_key(description, "uidladdress");
  ids.sdid = hex_key(description, "sdidaddress");
  ids.sdid_mask = hex_key(description, "sdidmask");
}

}  // namespace kv::prog
