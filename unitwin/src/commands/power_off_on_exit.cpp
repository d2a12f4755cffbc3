/*
 * Switches target power off at exit, provided both options are set, the link is good, the port is
 * open and the hardware can switch power.
 */
#include "kv/transport/paradrv.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/sync_and_reset.h"
#include "kv/unitwin/target_power.h"

namespace kv::unitwin {

void power_off_on_exit() {
  const PowerOptions& options = power_options();
  if (!options.use_halberdpro_relays || !options.poweroffonexit || HS_ERROR() == 0) return;
  if (!transport::port_is_open() || !hardware_switches_target_power()) return;
  power_down_target();
}

}  // namespace kv::unitwin
