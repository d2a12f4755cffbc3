/*
 * Checks, row by row, which saved-register layout is chosen from the kernel name, the core type
 * and the presence of an FPU.
 */
#include "kv/gdbserver/kernel_driver.h"

#include <gtest/gtest.h>

namespace kv::gdbserver {
namespace {

TEST(KernelDriver, TheKernelAndTheFirstCoreChooseTheFrameLayout) {
  // Neither input decides alone: a cortex_m3 with the FPU flag set and a cortex_m4 without it both
  // get the armv6 layout. Kernel names match by exact case.
  const struct {
    const char* kernel;
    const char* core_type;
    bool fpu;
    KernelDriver driver;
  } cases[] = {
      {"freertos", "cortex_m0", false, KernelDriver::freertos_armv6},
      {"freertos", "cortex_m0plus", false, KernelDriver::freertos_armv6},
      {"freertos", "cortex_m3", true, KernelDriver::freertos_armv6},
      {"freertos", "cortex_m4", true, KernelDriver::freertos_armv7f},
      {"freertos", "cortex_m7", true, KernelDriver::freertos_armv7f},
      {"freertos", "cortex_m4", false, KernelDriver::freertos_armv6},
      {"freertos", "cortex_a9", true, KernelDriver::none},
      {"freertos", "unknown", false, KernelDriver::none},
      {"FreeRTOS", "cortex_m4", true, KernelDriver::none},
      {"zephyr", "cortex_m4", true, KernelDriver::none},
      {"", "cortex_m3", false, KernelDriver::none},
  };
  for (const auto& c : cases) {
    // The trace omits the FPU flag, so both freertos cortex_m4 rows print alike.
    SCOPED_TRACE(std::string(c.kernel) + " " + c.core_type);
    EXPECT_EQ(choose_kernel_driver(c.kernel, c.core_type, c.fpu), c.driver);
  }
}

}  // namespace
}  // namespace kv::gdbserver
