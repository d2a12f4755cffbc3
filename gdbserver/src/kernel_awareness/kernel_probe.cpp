/*
 * Owns the single kernel probe of the process and answers thread questions from its state. An
 * existing probe has to be released before create_kernel_probe can make another. Awareness counts
 * as active once the probe has both resolved the kernel's symbols and seen the scheduler running.
 * Without a probe, lookups give null, false or 0.
 */
#include "kv/gdbserver/kernel_probe.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "freertos_probe.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

constexpr int kExitReinitialized = 1;

std::unique_ptr<KernelProbe>& probe_slot() {
  static UnitState<std::unique_ptr<KernelProbe>> s;
  return *s;
}

bool blank_or_control(char c) { return c == ' ' || std::iscntrl(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::unique_ptr<KernelProbe> make_kernel_probe(KernelDriver driver) {
  switch (driver) {
    case KernelDriver::freertos_armv6:
      return std::make_unique<FreeRtosArmV6Probe>();
    case KernelDriver::freertos_armv7f:
      return std::make_unique<FreeRtosArmV7FProbe>();
    case KernelDriver::none:
      break;
  }
  return nullptr;
}

// False means that the driver has no probe. The slot then stays empty, so a later call is not
// taken for a second initialisation.
bool create_kernel_probe(std::string_view kernel_name, KernelDriver driver) {
  if (probe_slot()) {
    write_message(MessageLevel::error, "FATAL ERROR: Attempted to reinitialize kernel driver.");
    std::exit(kExitReinitialized);
  }
  write_message(MessageLevel::plain, "Creating kernel driver for " + std::string(kernel_name));
  probe_slot() = make_kernel_probe(driver);
  return probe_slot() != nullptr;
}

// Awareness is off after this until the symbols are resolved and the scheduler is seen running
// again. The selection goes too, so register packets address the core.
void KernelProbe::restart_symbol_lookup() {
  current_thread.reset();
  symbol_step = 0;
  searching = false;
  scheduler_running = false;
  symbols_resolved = false;
  threads.clear();
  selected_thread = kNoThread;
  thread_info_index = 0;
}

void release_kernel_probe() { probe_slot().reset(); }

KernelProbe* kernel_probe() { return probe_slot().get(); }

void install_kernel_probe(std::unique_ptr<KernelProbe> probe) { probe_slot() = std::move(probe); }

bool thread_awareness_active() {
  const KernelProbe* probe = kernel_probe();
  return probe != nullptr && probe->symbols_resolved && probe->scheduler_running;
}

std::uint32_t current_thread_id() {
  const KernelProbe* probe = kernel_probe();
  if (probe == nullptr || !probe->current_thread) return 0;
  return probe->current_thread->thread_id;
}

std::string thread_id_text(std::uint32_t id) {
  if (id == kNoThread) return "";
  // Eight digits and the terminating NUL.
  char text[9];
  std::snprintf(text, sizeof text, "%08X", id);
  return text;
}

std::uint32_t parse_thread_id(std::string_view text) {
  while (!text.empty() && blank_or_control(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank_or_control(text.back())) text.remove_suffix(1);
  const std::optional<std::uint64_t> value = parse_hex_number(text);
  // Text that does not parse and values over 32 bits, such as 100000000, become kNoThread, for
  // which find_thread writes no message.
  if (!value || *value > 0xFFFFFFFFu) return kNoThread;
  return static_cast<std::uint32_t>(*value);
}

// The pointer leads into the probe's own list and goes stale when that list changes.
const ThreadRecord* find_thread(std::uint32_t id) {
  if (const KernelProbe* probe = kernel_probe())
    for (const ThreadRecord& record : probe->threads)
      if (record.thread_id == id) return &record;
  if (id != kNoThread)
    write_message(MessageLevel::error, "ERROR: Could not find thread-id " + thread_id_text(id));
  return nullptr;
}

}  // namespace kv::gdbserver
