// Loading the JTAG daisy-chain overrides, on their own so that a library
// with its own load of the connection settings keeps this one.
#include "connection_settings_state.h"
#include "kv/host_settings.h"
#include "kv/transport/constdat.h"
#include "kv/transport/transport_hooks.h"

namespace kv::transport {

using transport_detail::kStartup;

void load_daisy_chain_settings() {
  ConnectionSettings& s = connection_settings();
  const JtagChainHooks& jtag = jtag_chain_hooks();
  s.user_specified_daisy_chain =
      GET_INI_BOOLEAN(settings_file_name(), kStartup, "user_specified_daisy_chain", false);
  if (jtag.set_user_daisy_chain) jtag.set_user_daisy_chain(s.user_specified_daisy_chain);
  s.jtag_numbits_pre_ir = GET_INI_INTEGER(settings_file_name(), kStartup, "jtag_numbits_pre_ir", 0);
  if (jtag.set_numbits_pre_ir) jtag.set_numbits_pre_ir(s.jtag_numbits_pre_ir);
  s.jtag_tap_num = GET_INI_INTEGER(settings_file_name(), kStartup, "jtag_tap_num", 0);
  if (jtag.set_tap_num) jtag.set_tap_num(s.jtag_tap_num);
}

}  // namespace kv::transport
