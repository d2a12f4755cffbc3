/*
 * Sends the port units' trace and status text to one shared log pointer, or to a log that discards
 * it while none is installed.
 */
#include "kv/parport/port_access_log.h"

#include "kv/short_str.h"

namespace kv::parport {
namespace {

class Nowhere final : public PortAccessLog {
 public:
  void trace(std::string_view) override {}
  void status_line(std::string_view) override {}
};

PortAccessLog*& installed() {
  static PortAccessLog* log = nullptr;
  return log;
}

}  // namespace

PortAccessLog& port_access_log() {
  static Nowhere nowhere;
  return installed() != nullptr ? *installed() : nowhere;
}

// Does not take ownership, so the log must outlive its installation. Returning the previous
// pointer lets a caller put it back.
PortAccessLog* set_port_access_log(PortAccessLog* log) {
  PortAccessLog* previous = installed();
  installed() = log;
  return previous;
}

void kvdrv_trace(std::string_view text) { port_access_log().trace(ShortStr255(text).view()); }

}  // namespace kv::parport
