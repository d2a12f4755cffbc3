// The connection-settings values and the shift-frequency field of a port.
#include <array>
#include <string>
#include <vector>

#include "kv/gui_decl.h"
#include "kv/kstring.h"
#include "kv/transport/constdat.h"
#include "kv/transport/pci_delays.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unit_state.h"

namespace kv::transport {
namespace {

// Keeps the connection settings and finds which field of the shared pci_delay_structure holds the
// shift delay of an interface kind and port. store_frequency_setting and frequency_for_port both
// pick the field through frequency_field, so the same kind and port lead to the same field as long
// as a probe's description does not change. The port's class decides when there is one, and the
// interface kind otherwise. A null field means the port has no such setting: a store is dropped
// and a read gives 0.
struct SettingsState {
  ConnectionSettings values;
  std::vector<std::string> device_names{std::string(kAutodetectDeviceName)};
};

SettingsState& state() {
  static UnitState<SettingsState> s;
  return *s;
}

constexpr std::array<std::uint32_t, 6> kTraceBufferSizes{0x20000,  0x80000,   0x200000,
                                                         0x800000, 0x2000000, 0x8000000};

using Field = std::int32_t pci_delay_structure::*;

// The order of the tests matters: a description holding both PIRREL and FX gets the KESSUM field.
// An empty or unknown description ends at NORMAL.
Field usb_probe_field(std::int32_t probe) {
  const std::string description = upper_case(get_usb_probe_description(probe));
  if (description.find("PIRREL") != std::string::npos || description.find("KESSUM") != std::string::npos)
    return &pci_delay_structure::KESSUM;
  if (description.find("FX") != std::string::npos) return &pci_delay_structure::FX;
  return &pci_delay_structure::NORMAL;
}

Field field_by_kind(std::int32_t interface_kind) {
  switch (interface_kind) {
    case 1:
      return &pci_delay_structure::NORMAL;
    case 2:
    case 3:
    case 4:
      return &pci_delay_structure::HALBERD;
    case 5:
    case 6:
      return &pci_delay_structure::QUIVER;
    case 7:
      return &pci_delay_structure::LUMET;
    default:
      return nullptr;
  }
}

Field field_by_subtype(halberdtorvex_subtype_type subtype) {
  switch (subtype) {
    case halberdtorvex_subtype_type::subtype_quiver:
      return &pci_delay_structure::QUIVER;
    case halberdtorvex_subtype_type::subtype_lumet:
      return &pci_delay_structure::LUMET;
    default:
      return &pci_delay_structure::HALBERD;
  }
}

// A class base keeps the field of its class, but for the PCI card's: a card
// port needs its card.
Field frequency_field(std::int32_t interface_kind, std::int32_t port) {
  const PortClass* c = port > 0 ? port_class_from_base(port) : nullptr;
  if (c == nullptr) return field_by_kind(interface_kind);
  switch (c->role) {
    case PortRole::parallel_cable:
      return nullptr;
    case PortRole::pci_card:
      return port == c->base ? nullptr : &pci_delay_structure::SKERRIT;
    case PortRole::usb_probe:
      // The distance from the class base is the probe number, so the port just after the base is
      // probe 1.
      return usb_probe_field(port - c->base);
    default:
      return field_by_subtype(c->subtype);
  }
}

}  // namespace

ConnectionSettings& connection_settings() { return state().values; }
const std::vector<std::string>& connection_device_names() { return state().device_names; }

// After this call connection_device_names() returns an empty list, without even the autodetect
// entry it started with.
void finish_connection_settings() {
  save_connection_settings();
  state().device_names.clear();
}
ShortStr255 settings_file_name() { return ShortStr255(kSettingsFileName); }

void set_cpu_target_type_name(std::string_view name) { state().values.cpu_target_type_name = name; }

std::int32_t interface_class_of(std::int32_t interface_kind) {
  if (interface_kind == 1) return 1;
  return interface_kind >= 2 && interface_kind <= 7 ? 2 : 0;
}

// Values below 32 are delays already and pass unchanged, negative ones too. From 32 to 37 the
// value stands for a power of two less one: 32 gives 2^6 - 1 = 63 and 37 gives 2^11 - 1 = 2047.
// From 38 on the result stays at 4095.
std::int32_t speed_index_to_delay(std::int32_t value) {
  if (value < 32) return value;
  if (value >= 38) return 4095;
  return (std::int32_t{1} << (value - 26)) - 1;
}

void store_frequency_setting(std::int32_t interface_kind, std::int32_t port, std::int32_t value) {
  // The stored interface selection, not the interface_kind argument, decides on the conversion, so
  // the selection has to be set first. The value must be an index, not a delay read back: 33 is
  // stored as 127, and storing that 127 again would give 4095.
  if (interface_class_of(state().values.interface_selection) == 2) value = speed_index_to_delay(value);
  if (Field field = frequency_field(interface_kind, port)) settings_pci_delays().*field = value;
}

std::uint32_t frequency_for_port(std::int32_t interface_kind, std::int32_t port) {
  Field field = frequency_field(interface_kind, port);
  return field ? static_cast<std::uint32_t>(settings_pci_delays().*field) : 0;
}

// The index is 1-based, so 3 gives 0x200000. An index outside the table falls back to the smallest
// size.
std::uint32_t trace_buffer_size_of_index(std::int32_t index) {
  if (index < 1 || index > static_cast<std::int32_t>(kTraceBufferSizes.size())) return kTraceBufferSizes[0];
  return kTraceBufferSizes[static_cast<std::size_t>(index - 1)];
}

// Inverse of trace_buffer_size_of_index for the listed sizes. A size that is not in the table
// becomes index 1, and so loads as 0x20000 next time.
std::int32_t trace_buffer_index_of_size(std::uint32_t size) {
  for (std::size_t i = 0; i < kTraceBufferSizes.size(); ++i)
    if (kTraceBufferSizes[i] == size) return static_cast<std::int32_t>(i + 1);
  return 1;
}

}  // namespace kv::transport
