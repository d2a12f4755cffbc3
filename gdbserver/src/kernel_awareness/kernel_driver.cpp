/*
 * Picks the FreeRTOS context layout from the kernel name, core type and FPU presence, keeps the
 * choice for later queries and creates the matching probe. The first core's settings decide for
 * the whole device.
 */
#include "kv/gdbserver/kernel_driver.h"

#include "kv/gdbserver/kernel_probe.h"
#include "kv/gdbserver/target_settings.h"

namespace kv::gdbserver {
namespace {

KernelDriver& chosen() {
  static KernelDriver driver = KernelDriver::none;
  return driver;
}

}  // namespace

KernelDriver choose_kernel_driver(std::string_view kernel_name, std::string_view core_type, bool has_fpu) {
  if (kernel_name != "freertos") return KernelDriver::none;
  if (core_type == "cortex_m0" || core_type == "cortex_m0plus" || core_type == "cortex_m3")
    return KernelDriver::freertos_armv6;
  // Without an FPU these cores get the variant whose contexts hold no EXC_RETURN word.
  if (core_type == "cortex_m4" || core_type == "cortex_m7")
    return has_fpu ? KernelDriver::freertos_armv7f : KernelDriver::freertos_armv6;
  return KernelDriver::none;
}

void create_kernel_driver() {
  const TargetSettings& settings = target_settings();
  chosen() = choose_kernel_driver(settings.kernel_name, settings.core_types[0], settings.core_has_fpu[0]);
  create_kernel_probe(settings.kernel_name, chosen());
}

KernelDriver kernel_driver() { return chosen(); }

}  // namespace kv::gdbserver
