#include "kv/testing/shared_sandbox.h"

#include "kv/internal/state_reset.h"

namespace kv::testing {

void reset_shared_units() {
  internal::reset_trace_log();
  internal::reset_time_base();
  internal::reset_host_services();
  internal::reset_status_output();
  internal::reset_current_core();
  internal::reset_global_state();
  internal::reset_host_settings();
  internal::reset_object_data();
}

SharedSandbox::SharedSandbox() {
  reset_shared_units();
  set_clock(&clock);
}

SharedSandbox::~SharedSandbox() { reset_shared_units(); }

}  // namespace kv::testing
