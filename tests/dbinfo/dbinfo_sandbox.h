// The shared units and the debug-information units in their load-time state
// for one test (fake clock, no host), reset again at the end.
#pragma once

#include "kv/dbinfo/internal/dbinfo_reset.h"
#include "kv/testing/shared_sandbox.h"

namespace kv::dbinfo::testing {

class DbinfoSandbox {
 public:
  DbinfoSandbox() { reset(); }
  ~DbinfoSandbox() { reset(); }
  DbinfoSandbox(const DbinfoSandbox&) = delete;
  DbinfoSandbox& operator=(const DbinfoSandbox&) = delete;

  kv::testing::SharedSandbox shared;

 private:
  static void reset() {
    internal::reset_debug_text();
    internal::reset_core_instances();
  }
};

}  // namespace kv::dbinfo::testing
