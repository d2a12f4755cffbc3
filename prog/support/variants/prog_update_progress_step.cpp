// This library's progress step of a probe update: a progress dot for the
// host's callback and the host's notice of the step, but no status line, so
// a rewrite's hundreds of steps do not fill the programming output.
#include "kv/probe/firmware_update.h"
#include "update_flow_state.h"

namespace kv::probe::probe_detail {

void update_status_line(std::string_view text) {
  report_update_progress(".");
  send_update_status_notice(text);
}

}  // namespace kv::probe::probe_detail
