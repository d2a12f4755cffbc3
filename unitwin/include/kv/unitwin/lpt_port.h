// Raw parallel-port register access. Each build links one platform file
// that says what the hardware does: this one (lpt_platform_none.cpp) has no
// port I/O, so reads answer 0 and writes are dropped; a Windows build does
// port input and output once the port-I/O rights are granted. Tests put a
// register-level cable model in its place with ScopedLptPort.
#pragma once

#include <cstdint>

namespace kv::unitwin {

class LptPort {
 public:
  virtual ~LptPort() = default;
  virtual std::uint8_t read(std::uint16_t address) = 0;
  virtual void write(std::uint16_t address, std::uint8_t value) = 0;
};

// The platform's port, defined by the platform file the build links.
LptPort& platform_lpt_port();

std::uint8_t lpt_read(std::uint16_t address);
void lpt_write(std::uint16_t address, std::uint8_t value);

// nullptr: the platform's port again. Returns the previous one (nullptr for
// the platform's). The installed port is not unit state: reset_all_units()
// leaves it to its ScopedLptPort.
LptPort* set_lpt_port(LptPort* port);

class ScopedLptPort {
 public:
  explicit ScopedLptPort(LptPort& port) : previous_(set_lpt_port(&port)) {}
  ~ScopedLptPort() { set_lpt_port(previous_); }
  ScopedLptPort(const ScopedLptPort&) = delete;
  ScopedLptPort& operator=(const ScopedLptPort&) = delete;

 private:
  LptPort* previous_;
};

}  // namespace kv::unitwin
