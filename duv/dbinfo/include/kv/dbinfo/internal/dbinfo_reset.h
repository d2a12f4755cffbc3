// Test-only resets of the library's process-wide state to its load-time
// values; kv::dbinfo::testing::reset_dbinfo_units calls them all.
#pragma once

namespace kv::dbinfo::internal {

void reset_debug_text();
void reset_core_instances();

}  // namespace kv::dbinfo::internal
