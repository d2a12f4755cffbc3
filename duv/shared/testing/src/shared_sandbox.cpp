#include "kv/testing/shared_sandbox.h"

#include "kv/unit_state.h"

namespace kv::testing {

SharedSandbox::SharedSandbox() {
  reset_all_units();
  set_clock(&clock);
}

// The clock member is still alive here, since members are destroyed only after this body.
SharedSandbox::~SharedSandbox() { reset_all_units(); }

void SharedSandbox::restart() {
  reset_all_units();
  set_clock(&clock);
}

}  // namespace kv::testing
