// The programming library's load of the connection settings: the subset of
// keys it uses, the port-number rules of its settings, the trim keys into
// the host's interface-state record, and the device's choice of shift
// frequencies for an open link.
#include <cmath>
#include <cstdint>

#include "connection_settings_state.h"
#include "kv/host_record_binding.h"
#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/probe/probe_protocol.h"
#include "kv/prog/link/port_number_rules.h"
#include "kv/prog/link/shift_frequencies.h"
#include "kv/prog/session_state.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/pci_delays.h"
#include "kv/transport/port_table.h"

namespace kv::transport {
namespace {

using transport_detail::kStartup;

std::int32_t read_int(std::string_view section, std::string_view key, std::int32_t current) {
  return GET_INI_INTEGER(settings_file_name(), section, key, current);
}
std::int32_t read_startup(std::string_view key, std::int32_t current) {
  return read_int(kStartup, key, current);
}
template <typename T>
T read_field(std::string_view key, T current) {
  return static_cast<T>(read_startup(key, static_cast<std::int32_t>(current)));
}

void load_shift_frequencies() {
  pci_delay_structure& d = settings_pci_delays();
  for (const auto& field : transport_detail::kFrequencyKeys)
    d.*field.member = read_startup(field.key, d.*field.member);
  make_settings_pci_delays_current();
  if (port_is_open() && probe::hs_error_good()) prog::apply_saved_shift_frequencies();
}

void load_port(ConnectionSettings& s) {
  s.reset_delay = read_field("RESET_DELAY", s.reset_delay);
  const std::int32_t stored_port = read_startup("PORT", 21);
  GET_INI_STRING(s.port_name, settings_file_name(), kStartup, "PORT_NAME_STRING", "");
  s.interface_selection = read_startup("interface_selection", 1);
  s.port_number = prog::loaded_port_number(stored_port, s.interface_selection);
  if (prog::is_network_name_port(s.port_number) && trim_string(s.port_name).empty())
    GET_INI_STRING(s.port_name, complete_settings_file_name(settings_file_name()), "PORT", "IP", "");
  resolve_port_number(true, true, s.port_name, s.port_number);
}

// The trim reference frequency is kept in hundredths; a held value too large
// for that passes 0 as the default.
std::int32_t hundredths_of(long double value) {
  const long double hundredths = std::trunc(value * 100.0L);
  const bool representable = hundredths >= INT32_MIN && hundredths <= INT32_MAX;
  return representable ? static_cast<std::int32_t>(hundredths) : 0;
}

// The trim and partition keys fill the host's record; without one they have nowhere to go.
void load_trim_keys() {
  vesk_data_struct* record = prog::interface_record();
  if (record == nullptr) return;
  constexpr std::string_view kDebug = "KVDEBUG";
  record->partition_param =
      static_cast<std::uint16_t>(read_int(kDebug, "PARTITION_PARAM", record->partition_param));
  record->do_partitioning =
      static_cast<std::uint8_t>(read_int(kDebug, "DO_PARTITIONING", record->do_partitioning));
  record->do_trim = static_cast<std::uint8_t>(read_int(kDebug, "DOTRIM", record->do_trim));
  record->custom_trim = static_cast<std::uint8_t>(read_int(kDebug, "CUSTOM_TRIM", record->custom_trim));
  const kv_extended_float held = record->trim_reference_frequency;
  const std::int32_t read =
      read_int(kDebug, "VESK_TRIM_OVERRIDE_REFERENCE_FREQUENCY", hundredths_of(long_double_of(held)));
  record->trim_reference_frequency = extended_float_of(read / 100.0L);
}

}  // namespace

void load_connection_settings() {
  ConnectionSettings& s = connection_settings();
  load_daisy_chain_settings();
  s.io_delay_cnt = read_field<std::uint16_t>("IO_DELAY_CNT", 0);
  load_shift_frequencies();
  load_port(s);
  transport_detail::load_power_options(s);
  load_trim_keys();
  const bool swd = GET_INI_BOOLEAN(settings_file_name(), kStartup, "USE_SWD", s.debug_mode == kDebugModeSwd);
  s.debug_mode = swd ? kDebugModeSwd : kDebugModeJtag;
  ShortStr255 name;
  GET_INI_STRING(name, settings_file_name(), kStartup, "CPUTARGETTYPENAME", s.cpu_target_type_name);
  set_cpu_target_type_name(name);
}

}  // namespace kv::transport
