#include "kv/usbmanager/shared_units.h"

namespace kv::usbmanager {

namespace internal {
void reset_shared_units() {
  reset_unitdecl();
  reset_debug_log();
  reset_timer();
}
}  // namespace internal

void initialize_shared_units() {
  initialize_unitdecl();
  initialize_timer();
}

}  // namespace kv::usbmanager
