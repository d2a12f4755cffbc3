#include "kv/arm/internal/arm_reset.h"

namespace kv::internal {

void reset_arm_units() {
  reset_core_model();
  reset_shift_queue();
  reset_jtag_chain();
  reset_dap_access();
}

}  // namespace kv::internal
