// What one client's packets change; every connection has its own.
#pragma once

#include <cstdint>

namespace kv::gdbserver {

struct ConnectionFlags {
  bool no_ack_mode = false;
  bool reply_due = true;  // cleared by handlers that answer later
  bool target_killed = false;
  std::uint32_t download_opened = 0;  // the serial of the last download this client opened
};

}  // namespace kv::gdbserver
