// The programming library's save of the connection settings: the keys it
// uses, "SHOWDIALOG" last. The daisy-chain and KVDEBUG keys are never
// written, so a file keeps what the user put there.
#include "connection_settings_state.h"
#include "kv/host_settings.h"
#include "kv/prog/link/port_number_rules.h"
#include "kv/transport/constdat.h"
#include "kv/transport/pci_delays.h"
#include "kv/transport/port_names.h"

namespace kv::transport {
namespace {

using transport_detail::kStartup;

void put_int(std::string_view key, std::int64_t value) {
  PUT_INI_INTEGER(settings_file_name(), kStartup, key, static_cast<std::int32_t>(value));
}

}  // namespace

void save_connection_settings() {
  const ConnectionSettings& s = connection_settings();
  PUT_INI_STRING(settings_file_name(), kStartup, "CPUTARGETTYPENAME", s.cpu_target_type_name);
  transport_detail::save_power_options(s);
  PUT_INI_BOOLEAN(settings_file_name(), kStartup, "USE_SWD", s.debug_mode == kDebugModeSwd);
  put_int("IO_DELAY_CNT", s.io_delay_cnt);
  const pci_delay_structure& d = settings_pci_delays();
  for (const auto& field : transport_detail::kFrequencyKeys) put_int(field.key, d.*field.member);
  put_int("RESET_DELAY", s.reset_delay);
  put_int("PORT", prog::stored_port_number(s.port_number, s.interface_selection));
  PUT_INI_STRING(settings_file_name(), kStartup, "PORT_NAME_STRING", get_port_name_string(s.port_number));
  put_int("interface_selection", s.interface_selection);
  put_int("SHOWDIALOG", 1);
}

}  // namespace kv::transport
