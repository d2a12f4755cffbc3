// Where the parallel-port access writes its texts: the kernel-driver unit's
// trace (short texts, cut at 255 characters) and the line for the debug
// engine's status output. By default both go nowhere; the port layer of a
// library installs its own.
#pragma once

#include <string_view>

namespace kv::parport {

class PortAccessLog {
 public:
  virtual ~PortAccessLog() = default;
  virtual void trace(std::string_view text) = 0;
  virtual void status_line(std::string_view text) = 0;
};

PortAccessLog& port_access_log();
// nullptr: back to writing nowhere. Returns the previous one (nullptr for nowhere).
PortAccessLog* set_port_access_log(PortAccessLog* log);

class ScopedPortAccessLog {
 public:
  explicit ScopedPortAccessLog(PortAccessLog& log) : previous_(set_port_access_log(&log)) {}
  ~ScopedPortAccessLog() { set_port_access_log(previous_); }
  ScopedPortAccessLog(const ScopedPortAccessLog&) = delete;
  ScopedPortAccessLog& operator=(const ScopedPortAccessLog&) = delete;

 private:
  PortAccessLog* previous_;
};

// One trace text, cut at 255 characters.
void kvdrv_trace(std::string_view text);

}  // namespace kv::parport
