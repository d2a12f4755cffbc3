// Discovery of network programmers. Answers only fill the device list for
// the user to choose from; the target of an open line stays where it was.
#include <exception>
#include <string>

#include "kv/ethernet/device_info.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "sap_state.h"

using kv::ethernet::broadcast_query;
using kv::ethernet::configured_device_port;
using kv::ethernet::DeviceList;
using kv::ethernet::discovered_devices;
using kv::ethernet::ethernet_init_error;
using kv::ethernet::get_discovered_device_count;
using kv::ethernet::get_ethernet_ip_number;
using kv::ethernet::get_ethernet_port;
using kv::ethernet::ip_bind_active;
using kv::ethernet::receive_responses_To_Find_Halberds;
using kv::ethernet::set_discovered_device_count;
using kv::ethernet::set_ethernet_ip_number;
using kv::ethernet::set_ethernet_port;
using kv::ethernet::TDeviceInfo;

namespace kv::sap {

using sap_detail::state;

namespace {

constexpr std::uint8_t kDeviceInfoCommand = 0x20;
constexpr std::uint32_t kCollectTimeoutMs = 50;

// False (and discovery off for good) when the transport cannot be used.
bool network_usable() {
  // The flag is tested first, so the reason reaches the status line once and later calls return
  // without a new message.
  if (state().ethernet_disabled) return false;
  if (ip_bind_active()) return true;
  write_status_line("Ethernet functionality not active - " + ethernet_init_error().str() + ".");
  state().ethernet_disabled = true;
  return false;
}

// Shared by both discovery steps: one exception in either sets the flag that network_usable tests
// first, so later calls neither send nor receive.
void disable_after(const std::exception& e) {
  write_status_line(std::string("Ethernet functionality not enabled - ") + e.what());
  state().ethernet_disabled = true;
}

// Exchange sort over the first `count` entries, comparing trimmed names; whole entries move, and a
// count of 0 or 1 does nothing. Equal names may change order: b1, b2, a becomes a, b2, b1, because
// b1 is swapped with a. `count` must not exceed the list.
void sort_by_device_name(DeviceList& devices, std::int32_t count) {
  for (std::int32_t i = 0; i + 1 < count; ++i)
    for (std::int32_t j = i + 1; j < count; ++j)
      if (trim_string(devices[i].device_name) > trim_string(devices[j].device_name))
        std::swap(devices[i], devices[j]);
}

}  // namespace

void broadcast_device_discovery() {
  try {
    if (!network_usable()) return;
    // Old entries are blanked and the count set to 0 before the query goes out, so
    // collect_discovery_responses does not list devices from an earlier search.
    for (TDeviceInfo& entry : discovered_devices()) entry = TDeviceInfo{};
    set_discovered_device_count(0);
    const ShortStr255 open_target = get_ethernet_ip_number();
    const std::uint16_t open_port = get_ethernet_port();
    // broadcast_query takes no destination argument; the address and port are set through the
    // shared target, which is why the open line's values were copied just before.
    set_ethernet_ip_number(state().discovery_address);
    set_ethernet_port(configured_device_port());
    const std::uint8_t query[] = {kDeviceInfoCommand};
    broadcast_query(query, kSapPacketQuery);
    set_ethernet_ip_number(open_target);
    set_ethernet_port(open_port);
  } catch (const std::exception& e) {
    disable_after(e);
  }
}

// Second step, to be called after broadcast_device_discovery. A result of 0 means no answers,
// discovery disabled or an exception, and the caller cannot tell these apart.
std::int32_t collect_discovery_responses() {
  try {
    if (!network_usable()) return 0;
    receive_responses_To_Find_Halberds(kCollectTimeoutMs);
    const std::int32_t count = get_discovered_device_count();
    // Sorting moves entries, so an index kept from an earlier call may name another device
    // afterwards.
    sort_by_device_name(discovered_devices(), count);
    return count;
  } catch (const std::exception& e) {
    disable_after(e);
    return 0;
  }
}

bool ethernet_disabled() { return state().ethernet_disabled; }
void set_discovery_address(std::string_view address) { state().discovery_address = address; }
ShortStr255 discovery_address() { return state().discovery_address; }

}  // namespace kv::sap
