// This library never stops a session for an on-board debug interface with
// an outdated application: the update check goes on as for any other
// programmer.
#include "update_flow_state.h"

namespace kv::probe::probe_detail {

void check_on_board_interface_application(std::string_view) {}

}  // namespace kv::probe::probe_detail
