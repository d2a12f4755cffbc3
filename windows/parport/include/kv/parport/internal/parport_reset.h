// Test-only: the units of the parallel-port access back to their load-time
// state (open handles are forgotten, not closed).
#pragma once

namespace kv::parport::internal {

void reset_oscheck3();
void reset_kvdrv();
void reset_givio32b();
void reset_kvport2();
void reset_install_consent();

void reset_parport_units();

}  // namespace kv::parport::internal
