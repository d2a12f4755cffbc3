#include "running_servers.h"

#include <unistd.h>

#include "kv/gdbserver/gdb_tcp_server.h"
#include "kv/gdbserver/server_options.h"

namespace kv::gdbserver::testing {
namespace {

constexpr std::uint32_t kFirstBase = 20000;
constexpr std::uint32_t kBaseSlots = 2000;
constexpr std::uint32_t kSlotWidth = 20;
constexpr int kTries = 20;

}  // namespace

RunningServers::RunningServers() {
  const auto first_slot = static_cast<std::uint32_t>(::getpid()) % kBaseSlots;
  for (int i = 0; i < kTries; ++i) {
    const std::uint32_t base =
        kFirstBase + (first_slot + static_cast<std::uint32_t>(i) * 97) % kBaseSlots * kSlotWidth;
    server_options().server_port = static_cast<std::uint16_t>(base);
    // The GDB/MI port, when a test asks for one, in the last port of the slot.
    server_options().gdbmi_port = static_cast<std::uint16_t>(base + kSlotWidth - 1);
    if (start_servers()) {
      base_ = static_cast<std::uint16_t>(base);
      return;
    }
  }
}

RunningServers::~RunningServers() { stop_servers(); }

}  // namespace kv::gdbserver::testing
