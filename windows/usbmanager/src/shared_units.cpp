/*
 * Sets the INI file name, then starts the timer, which may log a message.
 */
#include "kv/usbmanager/shared_units.h"

namespace kv::usbmanager {

void initialize_shared_units() {
  initialize_unitdecl();
  initialize_timer();
}

}  // namespace kv::usbmanager
