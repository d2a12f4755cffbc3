// The kernel probe for FreeRTOS on Cortex-M: the symbol lookup, the walk of
// the task lists and the saved contexts are shared; the ports differ only in
// how a suspended task's context is laid out on its stack.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "kv/gdbserver/kernel_probe.h"

namespace kv::gdbserver {

// The kernel variables in the order the lookup asks for them.
enum class KernelSymbol : std::uint8_t {
  current_tcb,
  ready_lists,
  delayed_list_1,
  delayed_list_2,
  pending_ready_list,
  number_of_tasks,
  deleted_tasks_waiting,
  suspended_list,
  scheduler_running,
};
inline constexpr std::size_t kKernelSymbols = 9;

// Where one suspended task's registers lie, from its saved top of stack.
struct SavedFrame {
  std::uint32_t exception_frame = 0;  // offset of the hardware frame (r0)
  bool fpu_state = false;             // s0..s31 and FPSCR were saved
  bool fpu_capable = false;           // the port saves FPU state when a task used it

  std::uint32_t size() const;
  // Offset of register `number` (session numbering); nothing for SP and the
  // registers the frame does not hold.
  std::optional<std::uint32_t> offset_of(std::uint32_t number) const;
};

class FreeRtosProbe : public KernelProbe {
 public:
  void initialize_symbols(std::string& next_name, std::string_view value_text) override;
  bool update_thread_list() override;
  bool is_scheduler_running() override;
  std::string read_thread_registers(std::uint32_t thread_id) override;
  bool write_thread_register(std::uint32_t thread_id, std::uint32_t number, std::uint32_t value) override;

  std::uint32_t address_of(KernelSymbol symbol) const { return addresses_[static_cast<std::size_t>(symbol)]; }

 protected:
  // The layout of the context saved at `top`; nothing when it cannot be read.
  virtual std::optional<SavedFrame> saved_frame(std::uint32_t top) = 0;

 private:
  std::array<std::uint32_t, kKernelSymbols> addresses_{};
};

// r4..r11 then the hardware frame: 16 words.
class FreeRtosArmV6Probe final : public FreeRtosProbe {
 protected:
  std::optional<SavedFrame> saved_frame(std::uint32_t top) override;
};

// r4..r11 and EXC_RETURN; s16..s31 and the extended hardware frame when
// EXC_RETURN says the task used the FPU.
class FreeRtosArmV7FProbe final : public FreeRtosProbe {
 protected:
  std::optional<SavedFrame> saved_frame(std::uint32_t top) override;
};

}  // namespace kv::gdbserver
