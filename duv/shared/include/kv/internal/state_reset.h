// Test-only resets of each unit's process-wide state to its load-time values.
// kv::testing::reset_shared_units (kv/testing/shared_sandbox.h) calls them all.
#pragma once

namespace kv::internal {

void reset_trace_log();
void reset_time_base();
void reset_host_services();
void reset_status_output();
void reset_current_core();
void reset_global_state();
void reset_host_settings();
void reset_object_data();

}  // namespace kv::internal
