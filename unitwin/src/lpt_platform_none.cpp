// This build has no port I/O: every register reads 0 and writes are dropped.
#include "kv/unitwin/lpt_port.h"

namespace kv::unitwin {
namespace {

class NoPortIo final : public LptPort {
 public:
  std::uint8_t read(std::uint16_t) override { return 0; }
  void write(std::uint16_t, std::uint8_t) override {}
};

}  // namespace

LptPort& platform_lpt_port() {
  static NoPortIo port;
  return port;
}

}  // namespace kv::unitwin
