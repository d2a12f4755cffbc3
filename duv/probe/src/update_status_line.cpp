// The debug library's progress step of an update: a status line besides the
// host's notice and progress dot.
#include "kv/host_services.h"
#include "kv/probe/firmware_update.h"
#include "update_flow_state.h"

namespace kv::probe::probe_detail {

void update_status_line(std::string_view text) {
  report_update_progress(".");
  write_status_line(text);
  send_update_status_notice(text);
}

}  // namespace kv::probe::probe_detail
