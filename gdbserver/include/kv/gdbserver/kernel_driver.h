// The kernel-awareness driver chosen when the target connection is made: the
// kernel name (-kernel=OS) and the first core's type and FPU flag decide how
// a task's saved context is laid out on its stack.
#pragma once

#include <string_view>

namespace kv::gdbserver {

enum class KernelDriver {
  none,
  freertos_armv6,   // the 16-word frame
  freertos_armv7f,  // the frame with the saved EXC_RETURN and optional FPU state
};

// "freertos" (exactly) on cortex_m0, cortex_m0plus or cortex_m3 takes the
// ARMv6-M frame; on cortex_m4 or cortex_m7 the EXC_RETURN frame when the core
// has an FPU, else the ARMv6-M frame. Other kernels and cores get none.
KernelDriver choose_kernel_driver(std::string_view kernel_name, std::string_view core_type, bool has_fpu);

// From the kernel name and the first core's type (core1type, lower case) and
// FPU flag as load_target_descriptions left them; lasts until the next connect.
// Creates the kernel probe of that driver (kernel_probe.h).
void create_kernel_driver();
KernelDriver kernel_driver();

}  // namespace kv::gdbserver
