// Loading the connection settings from the host's store, in key-table order.
#include <cmath>

#include "connection_settings_state.h"
#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/pci_delays.h"
#include "kv/transport/port_table.h"
#include "kv/transport/transport_hooks.h"

namespace kv::transport {
namespace {

using transport_detail::kStartup;

// Fills the shared connection settings, the shift-frequency record and the interface-state fields
// from the host's store. load_connection_settings runs the steps; the small readers pass a default
// with each key, which is either the value already held or a fixed one. Settings with the current
// value as default therefore survive a missing key, while those with a fixed default are reset by
// it. The port needs the most work, since its stored number depends on the interface selection.
std::int32_t read_int(std::string_view section, std::string_view key, std::int32_t current) {
  return GET_INI_INTEGER(settings_file_name(), section, key, current);
}
bool read_bool(std::string_view section, std::string_view key, bool current) {
  return GET_INI_BOOLEAN(settings_file_name(), section, key, current);
}

void load_shift_frequencies() {
  pci_delay_structure& d = settings_pci_delays();
  for (const auto& field : transport_detail::kFrequencyKeys)
    d.*field.member = read_int(kStartup, field.key, d.*field.member);
  // The loaded record has to be made current before the restore below. The restore is skipped when
  // the handshake hook is unset or returns false, or when no port is open.
  make_settings_pci_delays_current();
  const auto& handshake_good = probe_protocol_hooks().handshake_good;
  if (handshake_good && handshake_good() && port_is_open()) restore_pci_delays();
}

void load_port(ConnectionSettings& s) {
  s.reset_delay = static_cast<std::uint16_t>(read_int(kStartup, "RESET_DELAY", s.reset_delay));
  // A missing key gives port 21, the first USB probe, and not the port held before.
  s.port_number = static_cast<std::uint16_t>(read_int(kStartup, "PORT", 21));
  GET_INI_STRING(s.port_name, settings_file_name(), kStartup, "PORT_NAME_STRING", "");
  s.interface_selection = read_int(kStartup, "interface_selection", 1);
  // The interface selection must be read before this line, because it chooses the offset. With
  // kind 5 a stored 41 becomes 101; the save subtracts the same 60.
  s.port_number =
      static_cast<std::uint16_t>(s.port_number + transport_detail::stored_port_offset(s.interface_selection));
  // A class base names no port: the first port of its class is meant.
  if (port_class_of(s.port_number) == nullptr && port_class_from_base(s.port_number) != nullptr)
    ++s.port_number;
  // Looked up again because the step off a class base may have changed the number.
  const PortClass* c = port_class_of(s.port_number);
  const bool network_entry = c != nullptr && c->role == PortRole::network_programmer;
  if (network_entry && trim_string(s.port_name).empty())
    GET_INI_STRING(s.port_name, settings_file_name(), "PORT", "IP", "");
  // Runs last, so that it gets the number with the offset and the base step applied and the name
  // with its fallback filled in.
  resolve_port_number(true, true, s.port_name, s.port_number);
}

void load_interface_state_fields() {
  InterfaceStateFields& f = interface_state_fields();
  f.partition_param = static_cast<std::uint16_t>(read_int("KVDEBUG", "PARTITION_PARAM", f.partition_param));
  f.do_partitioning = static_cast<std::uint8_t>(read_int("KVDEBUG", "DO_PARTITIONING", f.do_partitioning));
  f.do_trim = static_cast<std::uint8_t>(read_int("KVDEBUG", "DOTRIM", f.do_trim));
  f.custom_trim = static_cast<std::uint8_t>(read_int("KVDEBUG", "CUSTOM_TRIM", f.custom_trim));
  // The store holds this frequency as whole hundredths: 12.5 is kept as 1250 and divided by 100 on
  // the way back. Digits past the second decimal are cut even when the key is missing, as the
  // default takes the same route.
  const long double hundredths = std::trunc(f.trim_reference_frequency * 100.0L);
  // A NaN fails both comparisons and, like a value too large for 32 bits, gives a default of 0
  // instead of an undefined conversion.
  const bool representable = hundredths >= INT32_MIN && hundredths <= INT32_MAX;
  const std::int32_t current = representable ? static_cast<std::int32_t>(hundredths) : 0;
  f.trim_reference_frequency =
      read_int("KVDEBUG", "VESK_TRIM_OVERRIDE_REFERENCE_FREQUENCY", current) / 100.0L;
}

}  // namespace

void load_connection_settings() {
  ConnectionSettings& s = connection_settings();
  // Writes into the same settings object as s and passes the values on to the JTAG hooks that are
  // set.
  load_daisy_chain_settings();
  s.io_delay_cnt = static_cast<std::uint16_t>(read_int(kStartup, "IO_DELAY_CNT", 0));
  s.show_hstep_assembly_details_new = read_bool("STARTUP12", "show_hstep_assembly_details_new", false);
  s.frdbg_connect = read_bool("FRDBG", "Connect", false);
  s.eclipse_show_connection_assistant =
      read_bool(kStartup, "eclipse_show_connection_assistant", s.eclipse_show_connection_assistant != 0);
  load_shift_frequencies();
  load_port(s);
  transport_detail::load_power_options(s);
  load_interface_state_fields();
  s.force_mass_erase = read_bool(kStartup, "FORCE_MASS_ERASE", s.force_mass_erase != 0);
  s.debug_mode =
      read_bool(kStartup, "USE_SWD", s.debug_mode == kDebugModeSwd) ? kDebugModeSwd : kDebugModeJtag;
  // The default is index 1, so a missing key sets 0x20000 whatever size was held before.
  s.trace_buffer_size = trace_buffer_size_of_index(read_int(kStartup, "Quiver_MaxBufferSize", 1));
  ShortStr255 name;
  GET_INI_STRING(name, settings_file_name(), kStartup, "CPUTARGETTYPENAME", s.cpu_target_type_name);
  set_cpu_target_type_name(name);
}

}  // namespace kv::transport
