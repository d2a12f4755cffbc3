/*
 * Brings the cable library up against emulated hardware, so that a test can call the exports and
 * then look at what reached the probe. The CableTest constructor points the host settings, the
 * support folder and the programmer discovery at test surroundings before it assembles the
 * library. A SetUp then provides its device, drops the cached port list and opens a port by
 * number: 21 for USB, 101 for the programmer, 1 for the parallel cable. The take functions return
 * what was recorded since their last call.
 */
#include "cable_fixture.h"

#include "kv/ethernet/ethernet.h"
#include "kv/host_settings.h"
#include "kv/sap/sapinterface.h"
#include "kv/shared_probe_registry.h"
#include "kv/time_base.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/unitwin/cable_library.h"
#include "kv/unitwin/probe_profile.h"
#include "kv/unitwin/revb_cable.h"
#include "kv/usb/wdusb_decl.h"
#include "kvemu/sap/usb_programmer.h"

namespace unitwintest {

// Nothing listens on the discard port: discovery finds no programmer.
constexpr std::uint16_t kSilentPort = 9;

bool logged(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The code must be one that profile_of_code() knows, since its result is dereferenced at once.
void select_profile(std::uint32_t code) {
  kv::unitwin::select_probe_profile(*kv::unitwin::profile_of_code(code));
}

CableTest::CableTest() {
  kv::registry::init_shared_probe_registry();
  sandbox.host.install();
  // An EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
  // constructor.
  EXPECT_TRUE(kv::set_support_folder_override(support.path()));
  kv::sap::set_discovery_address("127.0.0.1");
  kv::ethernet::set_configured_device_port(kSilentPort);
  kv::unitwin::assemble_cable_library();
}

CableTest::~CableTest() {
  // The port goes first, while the USB library and the registry beneath it are still there; then
  // those two are taken down.
  kv::transport::close_port_driver();
  kv::usb::close_usb_library();
  kv::registry::finalize_shared_probe_registry();
}

std::shared_ptr<kvemu::FramedUsbDevice> CableTest::plug_usb_device(std::uint8_t bus,
                                                                   const std::string& identification) {
  auto device = kvemu::bdm::make_bdm_usb_device(identification);
  standin.registry().plug(bus, device);
  return device;
}

void UsbCableTest::SetUp() {
  // A universal probe: the port table counts it as a USB probe under any profile.
  device = kvemu::bdm::make_bdm_usb_device("Kelvane,USB-TQ-12 (FS),B100,REV C", usb_side);
  probe.attach_target(target);
  standin.registry().plug(1, device);
  kv::transport::invalidate_port_list();
  ASSERT_TRUE(kv::unitwin::open_cable_port(21));
  take_packets();
  take_reply_read_timeouts();
}

// Keeps a position in the probe's packet list and copies what lies behind it. The list must only
// grow: a probe object replaced halfway would leave the position past its end.
std::vector<Bytes> UsbCableTest::take_packets() {
  const auto& all = probe.observed().packets;
  std::vector<Bytes> fresh(all.begin() + static_cast<std::ptrdiff_t>(packets_seen_), all.end());
  packets_seen_ = all.size();
  return fresh;
}

std::vector<int> UsbCableTest::take_reply_read_timeouts() {
  std::vector<int> timeouts;
  for (const auto& transfer : device->transfers())
    if (transfer.endpoint == kvemu::kReplyEndpoint) timeouts.push_back(transfer.timeout_ms);
  // Clears transfers on all endpoints, not just the reply reads whose timeouts are returned.
  device->clear_transfers();
  return timeouts;
}

void ProgrammerCableTest::SetUp() {
  probe.attach_target(target);
  standin.registry().plug(1, kvemu::sap::make_usb_programmer(programmer, "P1"));
  kv::transport::invalidate_port_list();
  select_profile(kv::unitwin::kArmProfile);
  ASSERT_TRUE(kv::unitwin::open_cable_port(101));
  take_exchanges();
}

std::vector<ProgrammerCableTest::Exchange> ProgrammerCableTest::take_exchanges() {
  const auto all = programmer.requests();
  std::vector<Exchange> fresh;
  // Requests of other types are skipped but still counted as seen, so a later call does not look
  // at them again.
  for (std::size_t i = requests_seen_; i < all.size(); ++i)
    if (all[i].packet_type == kvemu::bdm::kProbeCommandPacket ||
        all[i].packet_type == kvemu::bdm::kFirmwareInfoPacket)
      fresh.push_back({all[i].packet_type, all[i].command});
  requests_seen_ = all.size();
  return fresh;
}

std::uint8_t CableAtPort::read(std::uint16_t address) {
  // Accesses are counted before the address is checked, so those that miss the cable count too. A
  // missed read gives 0 and a missed write is dropped.
  ++accesses_;
  if (!at_cable(address)) return 0;
  const auto offset = static_cast<std::uint8_t>(address - base_);
  // The time is taken before the register is read, and only while stamping is on.
  if (offset == 1 && stamping_) status_read_times_.push_back(kv::get_time_microseconds());
  return cable_.read(offset);
}

void CableAtPort::write(std::uint16_t address, std::uint8_t value) {
  ++accesses_;
  if (at_cable(address)) cable_.write(static_cast<std::uint8_t>(address - base_), value);
}

void RevBCableTest::SetUp() {
  // The port is announced as already detected at the cable's base address, so the open finds it in
  // the table.
  kv::transport::set_detected_parallel_port(1, kCableBase);
  kv::transport::invalidate_port_list();
  ASSERT_TRUE(kv::unitwin::open_cable_port(1));
}

}  // namespace unitwintest
