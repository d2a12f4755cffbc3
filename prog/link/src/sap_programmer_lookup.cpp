// Programmer counts and the lookup of a network programmer by its name.
#include <algorithm>
#include <exception>
#include <string>

#include "kv/ethernet/device_info.h"
#include "kv/ethernet/ethernet.h"
#include "kv/kstring.h"
#include "kv/prog/link/ethernet_helpers.h"
#include "kv/prog/link/sap_programmer_lookup.h"
#include "kv/sap/sapinterface.h"
#include "kv/transport/port_table.h"

namespace kv::prog {

namespace {

constexpr std::int32_t kStandardProgrammers = 0;
// Signed, to compare directly with the signed device count and indexes.
constexpr auto kListSize = static_cast<std::int32_t>(ethernet::kDeviceListSize);

using ethernet::discovered_devices;
using ethernet::get_discovered_device_count;
using ethernet::TDeviceInfo;

// An answer that named no address or device tells nothing about a programmer.
bool well_formed(const TDeviceInfo& entry) {
  return !trim_string(entry.ip_address.view()).empty() && !trim_string(entry.device_name.view()).empty();
}

// The list of the last discovery, with the one the port list left due done first.
std::int32_t discovered_count() {
  transport::discover_network_ports();
  return get_discovered_device_count();
}

template <typename Matches>
bool search_list(Matches matches, ShortStr255& address) {
  const std::int32_t count = std::min(discovered_count(), kListSize);
  for (std::int32_t i = 0; i < count; ++i) {
    const TDeviceInfo& entry = discovered_devices()[static_cast<std::size_t>(i)];
    if (!well_formed(entry) || !matches(trim_string(entry.device_name.view()))) continue;
    address = trim_string(entry.ip_address.view());
    return true;
  }
  return false;
}

}  // namespace

// Fixed at 0; no serial port is asked.
std::int32_t sap_serial_device_count() { return 0; }

std::int32_t sap_usb_device_count() { return sap::usb_sap_device_count(kStandardProgrammers); }

// Either condition is enough: Ethernet switched off, or no active IP binding.
bool ethernet_unavailable() { return sap::ethernet_disabled() || !ethernet::ip_bind_active(); }

// Tries the devices already known first and broadcasts only when that misses. The first search
// ignores case, but the one after the broadcast compares exactly: for Lab1, an entry LAB1 matches
// in the first search and not in the second.
bool find_programmer_address(std::string_view name, ShortStr255& address) {
  // A standard exception from the search or the discovery is reported as not found, so callers
  // need no handler for it.
  try {
    const std::string wanted = trim_string(name);
    const std::string wanted_upper = upper_case(wanted);
    if (search_list([&](const std::string& entry) { return upper_case(entry) == wanted_upper; }, address))
      return true;
    sap::broadcast_device_discovery();
    sap::collect_discovery_responses();
    return search_list([&](const std::string& entry) { return entry == wanted; }, address);
  } catch (const std::exception&) {
    return false;
  }
}

ShortStr255 discovered_device_address(std::int32_t index) {
  if (index < 0 || index >= discovered_count() || index >= kListSize) return {};
  return ShortStr255(discovered_devices()[static_cast<std::size_t>(index)].ip_address.view());
}

std::int32_t network_list_count() { return discovered_count(); }

void sap_local_address(ShortStr255& text) { get_local_ip_address(text); }

}  // namespace kv::prog
