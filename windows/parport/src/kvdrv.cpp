// Opening the kernel driver's device, mapping its regions, the BIOS LPT
// table and the control request.
#include "kv/parport/kvdrv.h"

#include <cstring>
#include <string>

#include "hex_text.h"
#include "kv/parport/oscheck3.h"
#include "kv/parport/port_access_log.h"
#include "kv/unit_state.h"
#include "kv/winapi/windows_api.h"
#include "kvdrv_requests.h"

namespace kv::parport {
namespace {

using winapi::Handle;
using winapi::kNoHandle;
using winapi::windows_api;

constexpr std::int32_t kLargestDeviceNumber = 9;

// One state for all devices: requests go to `device`, while handle_of_device keeps the others open
// so that their mapped regions stay valid.
struct KvdrvState {
  Handle device = kNoHandle;  // the current device
  // Indexed by the 1-based device number, so entry 0 stays unused.
  std::array<Handle, kLargestDeviceNumber + 1> handle_of_device{};
  KvdrvRegions regions{};
  bool open = false;
  std::array<std::uint16_t, 3> lpt_bases{};
  // Set only after a complete read; from then on the table is answered from lpt_bases, whichever
  // device is current.
  bool bios_table_read = false;
  std::uint32_t status = 0;
};

KvdrvState& state() {
  static UnitState<KvdrvState> s;
  return *s;
}

template <typename Record>
std::span<const std::uint8_t> bytes_of(const Record& record) {
  return {reinterpret_cast<const std::uint8_t*>(&record), sizeof record};
}

// The span views the record itself, so the driver's reply lands directly in it; the record must
// outlive the call.
template <typename Record>
std::span<std::uint8_t> bytes_of(Record& record) {
  return {reinterpret_cast<std::uint8_t*>(&record), sizeof record};
}

bool send(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
          std::uint32_t& returned) {
  return windows_api().device_control(state().device, code, input, output, returned);
}

void become_current(std::int32_t n, Handle device) {
  KvdrvState& s = state();
  // A reference into the table, so the assignment below replaces the stored handle.
  Handle& previous = s.handle_of_device[static_cast<std::size_t>(n)];
  if (previous != kNoHandle) windows_api().close_device(previous);
  previous = device;
  s.device = device;
}

std::string device_name(std::int32_t kind, std::int32_t n) {
  // On 95/98 one device serves all numbers, and select_lpt_on_9x picks the port afterwards. On NT
  // the number is part of the name: 3 gives "\\.\KVDRV3". A single character is appended, so
  // numbers above 9 would not work.
  if (kind == kWindows9x) return "\\\\.\\KVDRV.VXD";
  return "\\\\.\\KVDRV" + std::string(1, static_cast<char>('0' + n));
}

void select_lpt_on_9x(std::int32_t n) {
  // The driver counts from 0, so LPT 1 is sent as 0.
  const SelectLptInput input{static_cast<std::uint32_t>(n - 1)};
  std::array<std::uint8_t, kSelectLptReplySize> reply{};
  std::uint32_t returned = 0;
  // The result is ignored; whether the open succeeds is decided by the mapping that follows.
  send(kSelectLptRequest, bytes_of(input), reply, returned);
}

void trace_regions(std::uint32_t returned) {
  const KvdrvRegions& r = state().regions;
  kvdrv_trace("bytes returned = " + std::to_string(returned));
  for (std::size_t i = 0; i < r.size(); ++i)
    kvdrv_trace("Region" + std::to_string(i + 1) + " @ 0x" + hex_digits(r[i], 8));
  // These reads also run after a failed mapping; the addresses are 0 then, and the accessors
  // answer 0 without touching memory.
  kvdrv_trace("ReadRegion1 0x" + hex_digits(kvdrv_read_region1(), 8));
  kvdrv_trace("ReadRegion3 0x" + hex_digits(kvdrv_read_region3(), 8));
  kvdrv_trace("ReadRegion4 0x" + hex_digits(kvdrv_read_region4(), 8));
}

std::uint16_t read_word_at(std::uintptr_t address) {
  std::uint16_t value = 0;
  // Copying the bytes makes no demand on the alignment of the address.
  std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
  return value;
}

// The driver hands over a pointer; read only what really lies mapped behind it.
bool read_bios_lpt_table() {
  KvdrvState& s = state();
  const ReadLowMemoryInput input;
  ReadLowMemoryReply reply{};
  std::uint32_t returned = 0;
  // A short reply is refused as well, because the pointer in it might be only partly filled.
  if (!send(kReadLowMemoryRequest, bytes_of(input), bytes_of(reply), returned) || returned < sizeof reply)
    return false;
  const std::uintptr_t table = std::uintptr_t{reply.low_memory} + kBiosLptTableOffset;
  // The pointer itself is tested for 0, because adding the offset makes `table` non-zero even when
  // the driver gave no address.
  if (reply.low_memory == 0 || !windows_api().memory_readable(table, kBiosLptTableSize)) return false;
  for (std::size_t i = 0; i < s.lpt_bases.size(); ++i) {
    // Entries are 16-bit words, so LPT 3 (index 2) is read at table + 4.
    s.lpt_bases[i] = read_word_at(table + 2 * i);
    kvdrv_trace("Parallel Port " + std::to_string(i + 1) + " found at 0x" + hex_digits(s.lpt_bases[i], 4));
  }
  return true;
}

}  // namespace

KvdrvRegions& kvdrv_regions() { return state().regions; }

std::int32_t windows_os_kind() {
  switch (windows_api().platform_id()) {
    case 1:
      return kWindows9x;
    case 2:
      return kWindowsNt;
    // Also reached by 0, which platform_id gives when the version query fails.
    default:
      return kWindowsOther;
  }
}

std::uint32_t kvdrv_open(std::int32_t n) {
  if (is_wow64_process()) return kKvdrvNotAvailable;
  const std::int32_t kind = windows_os_kind();
  if (kind != kWindows9x && kind != kWindowsNt) return kKvdrvNotAvailable;
  // Checked before n is used as a digit in the device name and as an index into handle_of_device.
  if (n < 1 || n > kLargestDeviceNumber) {
    kvdrv_trace("Error - could not open driver.");
    return kKvdrvOpenFailed;
  }
  kvdrv_trace(kind == kWindows9x ? "Detected Win 95/98" : "Detected Win NT");
  const Handle device =
      windows_api().open_device(device_name(kind, n), winapi::DeviceSharing::shared_read_write);
  if (device == kNoHandle) {
    if (kind == kWindowsNt) kvdrv_trace("Error - could not open driver.");
    // Nothing has been changed at this point: an earlier device stays current with its regions.
    return kKvdrvOpenFailed;
  }
  // Must come before the requests below, because `send` addresses the current device.
  become_current(n, device);
  if (kind == kWindows9x) select_lpt_on_9x(n);
  // Set before the mapping, so a device whose regions failed to map still counts as open and can
  // be asked for the BIOS table.
  state().open = true;
  return kvdrv_map_regions();
}

std::uint32_t kvdrv_map_regions() {
  if (is_wow64_process()) return kKvdrvMapFailed;
  KvdrvState& s = state();
  MapRegionsReply reply{};
  std::uint32_t returned = 0;
  // The call must succeed and also return enough bytes; otherwise the addresses in the reply are
  // not used.
  const bool mapped =
      send(kMapRegionsRequest, {}, bytes_of(reply), returned) && returned >= kMapRegionsMinimumReply;
  s.status = mapped ? kKvdrvSuccess : kKvdrvMapFailed;
  if (mapped) {
    std::memcpy(s.regions.data(), reply.regions, sizeof reply.regions);
  } else {
    // Clears the addresses of the device opened before, so the accessors do nothing instead of
    // reaching another card's registers.
    s.regions.fill(0);
    kvdrv_trace("ERROR - Did not map properly.");
  }
  trace_regions(returned);
  return s.status;
}

std::uint32_t kvdrv_read_bios_lpt_base(std::uint16_t& base, std::int32_t n) {
  KvdrvState& s = state();
  s.status = kKvdrvSuccess;
  // On this and the next failure `base` is left as it was, so callers must look at the status
  // first.
  if (!s.open || n < 1 || n > static_cast<std::int32_t>(s.lpt_bases.size()))
    return s.status = kKvdrvNotAvailable;
  if (!s.bios_table_read) {
    if (!read_bios_lpt_table()) return s.status = kKvdrvMapFailed;
    // Set only after success, so a failed read is tried again on the next call.
    s.bios_table_read = true;
  }
  base = s.lpt_bases[static_cast<std::size_t>(n - 1)];
  return s.status;
}

std::uint32_t kvdrv_control() {
  KvdrvState& s = state();
  if (is_wow64_process()) return s.status = kKvdrvNotAvailable;
  s.status = kKvdrvSuccess;
  // On 95/98 no request is sent, and the answer is success before the open test is reached.
  if (windows_os_kind() == kWindows9x) return kKvdrvSuccess;
  if (!s.open) return kKvdrvNotAvailable;
  std::array<std::uint8_t, kControlReplySize> reply{};
  std::uint32_t returned = 0;
  // Only the driver's acceptance counts; the contents of the reply are not used.
  if (!send(kControlRequest, {}, reply, returned)) s.status = kKvdrvControlFailed;
  return s.status;
}

// The 38 and 39 that kvdrv_open answers itself are not stored, so after such a failure this still
// gives the earlier status.
std::uint32_t kvdrv_last_status() { return state().status; }

}  // namespace kv::parport
