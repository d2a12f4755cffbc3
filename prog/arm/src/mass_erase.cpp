/*
 * Unsecures a Cortex-M device through the ARM library and passes its result on; other core
 * families get false.
 */
#include "kv/arm/arm_core_model.h"
#include "kv/arm/core_family.h"
#include "kv/arm/cortex_m.h"
#include "kv/prog/arm/target_operations.h"

namespace kv::prog {

bool mass_erase_unsecure() {
  if (arm::family_of_core_type(arm::current_core_settings().core_type) != arm::CoreFamilyKind::cortex_m)
    return false;
  return arm::CM_unsecure_device();
}

}  // namespace kv::prog
