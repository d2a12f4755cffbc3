/*
 * Makes the settings' shift frequencies current when the device forbids lowering them on reset,
 * and the saved ones otherwise.
 */
#include "kv/prog/link/shift_frequencies.h"

#include "kv/arm/arm_core_model.h"
#include "kv/transport/pci_delays.h"

namespace kv::prog {

void apply_saved_shift_frequencies() {
  if (arm::arm_device_settings().do_not_lower_shift_frequency_on_reset)
    transport::set_pci_delays(transport::settings_pci_delays());
  else
    transport::set_pci_delays(transport::saved_pci_delays());
}

}  // namespace kv::prog
