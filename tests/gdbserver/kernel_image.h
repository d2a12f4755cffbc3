// A kernel's task bookkeeping written straight into the emulated target's
// RAM, in the layout of FreeRTOS on 32-bit Cortex-M: lists of items, control
// blocks with the name at 52, and saved contexts built register by register
// in the order the ports push them. answer_symbol_lookup plays the client's
// side of the qSymbol exchange with the addresses placed here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "emulated_server_target.h"

namespace kv::gdbserver::testing {

// How a suspended task's context was saved.
struct SavedContext {
  bool exc_return_word = true;  // the ARMv7-M port keeps EXC_RETURN; the ARMv6-M port does not
  bool fpu_state = false;       // s16..s31 and the extended hardware frame
  bool alignment_word = false;  // stacking padded the frame (xPSR bit 9)
};

// Register n of a saved context holds kTaskRegisterTag | n (s-registers
// kTaskSingleTag | n, FPSCR kTaskFpscr).
inline constexpr std::uint32_t kTaskRegisterTag = 0xC0DE0000;
inline constexpr std::uint32_t kTaskSingleTag = 0x5E000000;
inline constexpr std::uint32_t kTaskFpscr = 0x0F5C0000;
inline constexpr std::uint32_t kTaskXpsr = 0x01000000;

class KernelImage {
 public:
  KernelImage(EmulatedServerTarget& target, std::uint32_t base, std::uint32_t priorities = 4);

  // A task control block named `name` (as the kernel keeps it: a zero byte
  // after a name shorter than ten bytes, none after ten) whose state item is appended to `list`; its top of
  // stack points at a context saved as `context` says.
  std::uint32_t add_task(const std::string& name, std::uint32_t list, const SavedContext& context);
  // The same without a stack: for tasks that are only listed.
  std::uint32_t add_listed_task(const std::string& name, std::uint32_t list);
  std::uint32_t ready_list(std::uint32_t priority) const;
  std::uint32_t delayed_list_1() const { return symbols_.at("xDelayedTaskList1"); }
  std::uint32_t delayed_list_2() const { return symbols_.at("xDelayedTaskList2"); }
  std::uint32_t pending_list() const { return symbols_.at("xPendingReadyList"); }
  std::uint32_t suspended_list() const { return symbols_.at("xSuspendedTaskList"); }

  void set_running(std::uint32_t tcb) { word(symbols_.at("pxCurrentTCB"), tcb); }
  void set_task_counts(std::uint32_t current, std::uint32_t deleted);
  void set_scheduler_running(bool running) { word(symbols_.at("xSchedulerRunning"), running ? 1 : 0); }
  std::uint32_t top_of_stack(std::uint32_t tcb) { return target_.word_at(tcb); }
  // The stack pointer the task had before its context was saved.
  std::uint32_t task_sp(std::uint32_t tcb) const { return task_sps_.at(tcb); }
  void word(std::uint32_t address, std::uint32_t value);
  std::uint32_t symbol(const std::string& name) const { return symbols_.at(name); }

  // Drives the qSymbol exchange through the packet handler, answering each
  // request from the addresses here, except the names in `unknown`, which
  // get an empty value. The server's replies, in order.
  std::vector<std::string> answer_symbol_lookup(const std::vector<std::string>& unknown = {});

 private:
  std::uint32_t allocate(std::uint32_t bytes);
  std::uint32_t new_list();
  void initialise_list(std::uint32_t list);
  void append(std::uint32_t list, std::uint32_t item);
  std::uint32_t save_context(std::uint32_t stack_end, const SavedContext& context);

  EmulatedServerTarget& target_;
  std::uint32_t next_;
  std::map<std::string, std::uint32_t> symbols_;
  std::map<std::uint32_t, std::uint32_t> task_sps_;
};

}  // namespace kv::gdbserver::testing
