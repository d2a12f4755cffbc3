// An SW-DP: takes one SWD transfer as the probe hands it over (request byte
// and 32 data bits) and answers the acknowledge and read data. AP reads are
// posted (the data comes with the next AP read or RDBUFF); after a line reset
// only a DPIDR read is accepted; with STICKYERR set AP transfers get FAULT;
// a stall the debug port was told of (WaitInjection) answers WAIT.
#pragma once

#include <cstdint>

#include "kvemu/arm/debug_port.h"

namespace kvemu::arm {

enum class SwdAck : std::uint8_t { ok = 1, wait = 2, fault = 4, none = 7 };

struct SwdReply {
  SwdAck ack = SwdAck::none;
  std::uint32_t data = 0xFFFFFFFF;
};

class SwDp {
 public:
  explicit SwDp(DebugPort& port) : port_(port) {}

  void line_reset();
  SwdReply transfer(std::uint8_t request, std::uint32_t data);

  // FALSE: nothing drives the line (target unpowered or absent).
  void set_connected(bool on) { connected_ = on; }
  std::size_t transfers() const { return transfers_; }
  std::size_t parity_errors() const { return parity_errors_; }

 private:
  SwdReply dp_read(std::uint8_t a32);
  void dp_write(std::uint8_t a32, std::uint32_t value);

  DebugPort& port_;
  bool connected_ = true;
  bool line_was_reset_ = false;
  bool locked_until_idcode_ = true;
  std::uint32_t read_buffer_ = 0;
  std::size_t transfers_ = 0;
  std::size_t parity_errors_ = 0;
};

}  // namespace kvemu::arm
