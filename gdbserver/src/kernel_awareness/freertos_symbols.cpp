// The symbol lookup: one symbol per qSymbol exchange, in a fixed order.
#include "freertos_probe.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_hex.h"

namespace kv::gdbserver {
namespace {

// Indexed by KernelSymbol, as addresses_ is: a name out of order would store its address under
// another symbol.
constexpr std::array<std::string_view, kKernelSymbols> kSymbolNames = {
    "pxCurrentTCB",
    "pxReadyTasksLists",
    "xDelayedTaskList1",
    "xDelayedTaskList2",
    "xPendingReadyList",
    "uxCurrentNumberOfTasks",
    "uxDeletedTasksWaitingCleanUp",
    "xSuspendedTaskList",
    "xSchedulerRunning",
};

// Older kernels lack it; it then counts as address 0.
constexpr std::uint32_t kOptionalStep = static_cast<std::uint32_t>(KernelSymbol::deleted_tasks_waiting) + 1;

}  // namespace

// Each call takes the answer for the name asked last and sets the next one. Step 0 asks for name
// 0; step 1 stores its value in addresses_[0] and asks for name 1; step 9 stores the last and asks
// nothing more.
void FreeRtosProbe::initialize_symbols(std::string& next_name, std::string_view value_text) {
  next_name.clear();
  std::uint32_t value = 0;
  if (symbol_step > 0) {
    if (!value_text.empty()) {
      const std::optional<std::uint64_t> parsed = parse_hex_number(value_text);
      // The step does not advance, so the next value is still taken for the same symbol.
      if (!parsed || *parsed > 0xFFFFFFFFu) return;
      value = static_cast<std::uint32_t>(*parsed);
    } else if (symbol_step != kOptionalStep) {
      // The searching flag limits this message to once per search, and the bound keeps the index
      // inside the table after the last step.
      if (searching && symbol_step <= kKernelSymbols)
        write_message(MessageLevel::plain, "  " + std::string(kSymbolNames[symbol_step - 1]) +
                                               " not found. FreeRTOS analysis not enabled.");
      searching = false;
      return;
    }
  }
  if (symbol_step == 0) {
    write_message(MessageLevel::plain, "Searching for FreeRTOS Kernel Symbols...");
    searching = true;
  } else if (symbol_step <= kKernelSymbols) {
    // For the optional symbol without an answer this stores 0, which makes update_thread_list skip
    // subtracting the deleted tasks.
    addresses_[symbol_step - 1] = value;
    if (!value_text.empty())
      write_message(MessageLevel::plain, "  Symbol " + std::string(kSymbolNames[symbol_step - 1]) +
                                             " found. (0x" + thread_id_text(value) + ")");
  }
  if (symbol_step < kKernelSymbols) {
    next_name = kSymbolNames[symbol_step];
  } else if (symbol_step == kKernelSymbols) {
    symbols_resolved = true;
    searching = false;
    write_message(MessageLevel::plain, "Successfully initialized kernel symbols. FreeRTOS analysis enabled.");
  }
  // Stops at 10, past every branch above, so later calls leave the addresses alone.
  if (symbol_step <= kKernelSymbols) ++symbol_step;
}

}  // namespace kv::gdbserver
