// The debug library stops for an on-board debug interface whose application
// is too old to be driven: the user is told where the update is, and the
// session ends.
#include "kv/gui_decl.h"
#include "kv/kvdialogs.h"
#include "kv/probe/probe_protocol.h"
#include "kv/transport/paradrv.h"
#include "update_flow_state.h"

namespace kv::probe::probe_detail {

void check_on_board_interface_application(std::string_view version_text) {
  const bool on_board_interface =
      transport::open_port_state().programmer_subtype == transport::halberdtorvex_subtype_type::subtype_lumet;
  if (!on_board_interface || version_text.empty() || (version_text[0] != '0' && version_text[0] != '9'))
    return;
  hostlink::KVMessageDlg(
      true,
      "The Lumet circuit is using an older Debug APP firmware. Please update the Debug APP to a minumum "
      "of release 1.00. The current Debug APP is on the Kelvane download page, www.kelvane.com/downloads.",
      hostlink::mtError, {hostlink::mbOK}, 0);
  set_HS_ERROR(kHsBad);
  terminate_program();
}

}  // namespace kv::probe::probe_detail
