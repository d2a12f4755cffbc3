// Kernel awareness: a probe that learns where the kernel keeps its task lists
// (from the client's symbol lookup), walks them into a thread list and reads
// or writes the registers a task that is not running saved on its stack.
// There is at most one probe, created when the target connection is made.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kv/gdbserver/kernel_driver.h"

namespace kv::gdbserver {

inline constexpr std::uint32_t kNoThread = 0xFFFFFFFFu;

struct ThreadRecord {
  std::uint32_t thread_id = 0;  // the address of the task's control block
  std::string thread_name;      // at most 10 characters
};

class KernelProbe {
 public:
  virtual ~KernelProbe() = default;

  // One step of the symbol lookup: `value_text` answers the symbol asked
  // for last; `next_name` is the next symbol to ask for, empty for none.
  virtual void initialize_symbols(std::string& next_name, std::string_view value_text) = 0;
  virtual bool update_thread_list() = 0;
  virtual bool is_scheduler_running() = 0;
  // The task's registers in the layout of the g reply, or "E04".
  virtual std::string read_thread_registers(std::uint32_t thread_id) = 0;
  // Register `number` as the session library numbers it; false for one the
  // saved context does not hold (the core's register is meant then).
  virtual bool write_thread_register(std::uint32_t thread_id, std::uint32_t number, std::uint32_t value) = 0;

  // The lookup starts again and awareness is off until it ends: the client
  // may debug another image, whose kernel lies elsewhere or is missing.
  void restart_symbol_lookup();

  std::optional<ThreadRecord> current_thread;  // the task that ran at the last stop
  std::uint32_t symbol_step = 0;
  bool searching = false;
  bool scheduler_running = false;
  bool symbols_resolved = false;
  std::vector<ThreadRecord> threads;

  // The client's selection (Hg) and the position of the thread-list query.
  std::uint32_t selected_thread = kNoThread;
  std::size_t thread_info_index = 0;
};

std::unique_ptr<KernelProbe> make_kernel_probe(KernelDriver driver);

// Once per connection: a second creation while a probe exists is fatal
// (exit code 1). Builds the probe that `driver` names, if any.
bool create_kernel_probe(std::string_view kernel_name, KernelDriver driver);
// Drops the probe when the target connection closes.
void release_kernel_probe();
KernelProbe* kernel_probe();
// For tests: `probe` becomes the one probe.
void install_kernel_probe(std::unique_ptr<KernelProbe> probe);

// A probe exists, knows its symbols and has seen the scheduler running.
bool thread_awareness_active();
std::uint32_t current_thread_id();
// Eight upper-case hex digits; empty for kNoThread.
std::string thread_id_text(std::uint32_t id);
// The hex value of `text` without surrounding blanks and control
// characters; kNoThread for an empty or malformed text.
std::uint32_t parse_thread_id(std::string_view text);
// The record with that id; a level-4 message for an id that is not listed.
const ThreadRecord* find_thread(std::uint32_t id);

}  // namespace kv::gdbserver
