// The addresses of the device's unique-ID and system-device-ID registers,
// from section "deviceIds" of the device description. This library's reader
// stores them; no programming step reads them yet.
#pragma once

#include <cstdint>

namespace kv {
class IniFile;
}

namespace kv::prog {

inline constexpr std::uint32_t kDeviceIdNotGiven = 0xABABABAB;

struct DeviceIdAddresses {
  std::uint32_t uid_high = kDeviceIdNotGiven;         // "uidhaddress"
  std::uint32_t uid_middle_high = kDeviceIdNotGiven;  // "uidmhaddress"
  std::uint32_t uid_middle_low = kDeviceIdNotGiven;   // "uidmladdress"
  std::uint32_t uid_low = kDeviceIdNotGiven;          // "uidladdress"
  std::uint32_t sdid = kDeviceIdNotGiven;             // "sdidaddress"
  std::uint32_t sdid_mask = kDeviceIdNotGiven;        // "sdidmask"
};

const DeviceIdAddresses& device_id_addresses();
// Every key as hexadecimal digits; a missing key gives ABABABAB, one that is
// not hexadecimal 0, as the shared reader reads its hexadecimal keys.
void read_device_id_addresses(const IniFile& description);

}  // namespace kv::prog
