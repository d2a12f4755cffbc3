/*
 * Resets five parport units in one call by running each one's own reset function in turn.
 */
#include "kv/parport/internal/parport_reset.h"

namespace kv::parport::internal {

void reset_parport_units() {
  reset_oscheck3();
  reset_kvdrv();
  reset_givio32b();
  reset_kvport2();
  reset_install_consent();
}

}  // namespace kv::parport::internal
