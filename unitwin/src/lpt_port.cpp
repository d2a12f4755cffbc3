#include "kv/unitwin/lpt_port.h"

namespace kv::unitwin {
namespace {

// Not unit state: a ScopedLptPort puts the previous port back itself.
LptPort*& installed_port() {
  static LptPort* port = nullptr;
  return port;
}

LptPort& active_port() {
  LptPort* installed = installed_port();
  return installed != nullptr ? *installed : platform_lpt_port();
}

}  // namespace

std::uint8_t lpt_read(std::uint16_t address) { return active_port().read(address); }
void lpt_write(std::uint16_t address, std::uint8_t value) { active_port().write(address, value); }

LptPort* set_lpt_port(LptPort* port) {
  LptPort* previous = installed_port();
  installed_port() = port;
  return previous;
}

}  // namespace kv::unitwin
