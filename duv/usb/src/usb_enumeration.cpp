// Re-enumeration of the bus into the all-devices and per-kind tables.
#include "kv/usb/usb_enumeration.h"
#include "kv/unit_state.h"

#include <string>
#include <utility>
#include <vector>

#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "kv/usb/usb_device_access.h"
#include "kv/usb/usb_kit_route.h"
#include "kv/usb/wdusb_decl.h"
#include "usb_log.h"

namespace kv::usb {
namespace {

// Rebuilds the device tables on request: it reopens the wanted devices, merges the devices of both
// access routes into one table, sorts that by name and files a copy of each recognised entry under
// its kind. A table is three parallel arrays counted from 1, so one index means the same device in
// all three. The tables are shared state, and an index kept from before an enumeration may mean
// another device after it.
struct UsbEnumerationState {
  UsbDeviceTables tables;
};

UsbEnumerationState& state() {
  static UnitState<UsbEnumerationState> s;
  return *s;
}

void append_entry(UsbDeviceTableSet& set, const UsbDeviceTableSet& from, std::int32_t i) {
  const std::int32_t k = set.count + 1;
  set.names[k] = from.names[i];
  set.descriptions[k] = from.descriptions[i];
  set.serials[k] = from.serials[i];
  // Raised last, so a row becomes visible only when its three fields are filled. A kind table
  // cannot outgrow the full one, since each row is filed at most once.
  set.count = k;
}

// libusb's devices, then the driver kit's.
void fill_all_devices(UsbDeviceTableSet& all) {
  // A copy, so that appending does not alter libusb's own list. When room runs out, the later
  // devices of the driver kit are the ones left out. A device listed by both routes appears twice.
  wdusbDeviceObjectArray found = libusb_found_devices();
  append_usb_device_list(found, kit_route_devices());
  all = UsbDeviceTableSet{};
  for (std::int32_t i = 1; i <= found.count; ++i) {
    all.names[i] = found.entries[i].name;
    all.descriptions[i] = found.entries[i].description;
    all.serials[i] = found.entries[i].serial;
  }
  all.count = found.count;
}

// Compares names byte by byte, so capitals come before small letters and "Unit10" before "Unit9".
// The three arrays are swapped together to keep each row whole.
void sort_by_name(UsbDeviceTableSet& all) {
  for (std::int32_t i = 1; i < all.count; ++i)
    for (std::int32_t j = i + 1; j <= all.count; ++j)
      if (all.names[i].view() > all.names[j].view()) {
        std::swap(all.names[i], all.names[j]);
        std::swap(all.descriptions[i], all.descriptions[j]);
        std::swap(all.serials[i], all.serials[j]);
      }
}

void log_all_devices(const UsbDeviceTableSet& all) {
  if (!debug_log_active()) return;
  debug_log("INTERNAL_WDUSB_NUMDEVICES = " + std::to_string(all.count) + " : ");
  for (std::int32_t i = 1; i <= all.count; ++i)
    debug_log(std::to_string(i) + " : " + all.names[i].str() + "  ,  " + all.descriptions[i].str() + "  ,  " +
              all.serials[i].str());
}

UsbDeviceTableSet* table_of(UsbDeviceTables& tables, UsbDeviceKind kind) {
  switch (kind) {
    case UsbDeviceKind::tethra:
      return &tables.tethra;
    case UsbDeviceKind::halberd:
      return &tables.halberd;
    case UsbDeviceKind::quiver:
      return &tables.quiver;
    case UsbDeviceKind::lumet:
      return &tables.lumet;
    case UsbDeviceKind::unknown:
      break;
  }
  return nullptr;
}

// An unknown kind stays in the full table alone. An empty label, as the "FX" models have, files
// the device without a log line. The number logged is the index in the full table, not in the
// kind's.
void classify_entry(UsbDeviceTables& tables, std::int32_t i) {
  const UsbDeviceTableSet& all = tables.all;
  const UsbClassification found = classify_usb_device(all.descriptions[i]);
  UsbDeviceTableSet* table = table_of(tables, found.kind);
  if (table == nullptr) return;
  append_entry(*table, all, i);
  if (*found.label != '\0')
    usb_log(std::string(found.prefix) + std::to_string(i) + found.label + all.names[i].str() + ":" +
            all.serials[i].str() + ":'" + all.descriptions[i].str() + "'");
}

void log_totals(const UsbDeviceTables& t) {
  if (!debug_log_active()) return;
  debug_log("TOTAL USB Devices Enumerated = " + std::to_string(t.all.count));
  debug_log("TOTAL USB Halberd = " + std::to_string(t.halberd.count));
  debug_log("TOTAL USB Quiver = " + std::to_string(t.quiver.count));
  debug_log("TOTAL USB Tethra = " + std::to_string(t.tethra.count));
  debug_log("TOTAL USB Lumet = " + std::to_string(t.lumet.count));
  // Derived, not counted: 5 devices with 2 Tethra and 1 Lumet leave 2. A device whose
  // classification threw is included here.
  debug_log("TOTAL UNKNOWN = " +
            std::to_string(t.all.count - t.tethra.count - t.halberd.count - t.lumet.count - t.quiver.count));
}

}  // namespace

const UsbDeviceTables& usb_device_tables() { return state().tables; }

void enumerate_usb_probes() {
  // Read before the devices are closed, so the selection can be restored if that serial is present
  // again.
  const ShortStr255 saved = get_current_usb_device_serial();
  close_usb_devices();
  const UsbSerialList& wanted = open_usb_serials();
  open_usb_devices(kvOpenUsbDeviceOpenOption::kvKeepExistingUsbConnectionsOpen,
                   std::vector<std::string>(wanted.begin(), wanted.end()));
  const std::string saved_serial = trim_string(saved);
  if (!saved_serial.empty() && find_usb_device_by_serial(saved, usb_device_list()) > 0)
    select_usb_device(saved);

  UsbDeviceTables& tables = state().tables;
  fill_all_devices(tables.all);
  // Sorting before the classification gives the kind tables the same name order without sorting
  // them too.
  sort_by_name(tables.all);
  log_all_devices(tables.all);

  // Resetting the counts is enough, as rows past the count are not read and get overwritten.
  // Without it, each enumeration would add to the last one's rows.
  tables.halberd.count = tables.quiver.count = tables.tethra.count = tables.lumet.count = 0;
  for (std::int32_t i = 1; i <= tables.all.count; ++i) {
    try {
      classify_entry(tables, i);
    } catch (...) {
      // One device whose text cannot be classified must not hide the others.
    }
  }
  log_totals(tables);
}

// These counts come from the last enumeration and do not look at the bus.
std::int32_t usb_device_count() { return state().tables.all.count; }
std::int32_t halberd_usb_device_count() { return state().tables.halberd.count; }
std::int32_t quiver_usb_device_count() { return state().tables.quiver.count; }
std::int32_t tethra_usb_device_count() { return state().tables.tethra.count; }
std::int32_t lumet_usb_device_count() { return state().tables.lumet.count; }

}  // namespace kv::usb
