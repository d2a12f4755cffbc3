// Saving the connection settings to the host's store. The daisy-chain keys,
// Connect, the KVDEBUG keys and FORCE_MASS_ERASE are never written.
#include "connection_settings_state.h"
#include "kv/host_settings.h"
#include "kv/transport/constdat.h"
#include "kv/transport/port_names.h"

namespace kv::transport {
namespace {

using transport_detail::kStartup;

// Writes the connection settings under the keys the load reads, turning values back into their
// stored form: the port loses its range offset, the trace buffer size becomes an index and the
// debug mode a boolean. finish_connection_settings calls it before dropping the device names.
void put_int(std::string_view key, std::int64_t value) {
  PUT_INI_INTEGER(settings_file_name(), kStartup, key, static_cast<std::int32_t>(value));
}
void put_bool(std::string_view key, bool value) {
  PUT_INI_BOOLEAN(settings_file_name(), kStartup, key, value);
}

}  // namespace

void save_connection_settings() {
  const ConnectionSettings& s = connection_settings();
  PUT_INI_BOOLEAN(settings_file_name(), "STARTUP12", "show_hstep_assembly_details_new",
                  s.show_hstep_assembly_details_new != 0);
  put_bool("eclipse_show_connection_assistant", s.eclipse_show_connection_assistant != 0);
  PUT_INI_STRING(settings_file_name(), kStartup, "CPUTARGETTYPENAME", s.cpu_target_type_name);
  transport_detail::save_power_options(s);
  put_bool("USE_SWD", s.debug_mode == kDebugModeSwd);
  put_int("IO_DELAY_CNT", s.io_delay_cnt);
  const pci_delay_structure& d = settings_pci_delays();
  for (const auto& field : transport_detail::kFrequencyKeys) put_int(field.key, d.*field.member);
  put_int("RESET_DELAY", s.reset_delay);
  // The difference may be negative: port 21 with kind 5 gives -39. The load's 16-bit arithmetic
  // undoes this, since -39 wraps to 65497, and adding 60 wraps again to 21.
  put_int("PORT", std::int32_t{s.port_number} - transport_detail::stored_port_offset(s.interface_selection));
  // The name is made from the port number; s.port_name is not what gets stored.
  PUT_INI_STRING(settings_file_name(), kStartup, "PORT_NAME_STRING", get_port_name_string(s.port_number));
  put_int("interface_selection", s.interface_selection);
  put_int("Quiver_MaxBufferSize", trace_buffer_index_of_size(s.trace_buffer_size));
  // Written as 1 on each save, independent of the settings.
  put_int("SHOWDIALOG", 1);
}

}  // namespace kv::transport
