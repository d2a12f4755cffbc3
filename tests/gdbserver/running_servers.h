// The server's GDB ports started in the test process on a base port of this
// process's own, so test runs beside each other do not meet; stopped again
// at the end of the scope. With server_options().gdbmi_enabled the GDB/MI
// port is bound too, at base() + 19.
#pragma once

#include <cstdint>

namespace kv::gdbserver::testing {

class RunningServers {
 public:
  RunningServers();
  ~RunningServers();
  RunningServers(const RunningServers&) = delete;
  RunningServers& operator=(const RunningServers&) = delete;

  bool running() const { return base_ != 0; }
  std::uint16_t base() const { return base_; }

 private:
  std::uint16_t base_ = 0;
};

}  // namespace kv::gdbserver::testing
