// One client's side of the packet layer: the bytes it sent are split into
// units and each packet answered. A packet that arrives in pieces is held
// until it is whole; "-" sends the last reply again. The flags belong to this
// client alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kv/gdbserver/connection_flags.h"
#include "kv/gdbserver/rsp_memory.h"
#include "kv/gdbserver/rsp_packet.h"

namespace kv::gdbserver {

// The most one read takes from the client.
inline constexpr std::size_t kReceiveAreaSize = 0x4000;
// The most a packet may hold before it counts as malformed: an M packet of a
// whole transfer buffer in hex, so packets may span several reads.
inline constexpr std::size_t kMaxPacketSize = 2 * kTransferBufferSize + 64;

class RspConnection {
 public:
  // Answers every whole unit of what has arrived so far; the result is what
  // to send back, in order.
  std::string receive(std::string_view bytes);
  // A packet still waiting for its end when the client has gone quiet is
  // answered as malformed.
  std::string expire_partial_packet();
  bool holds_partial_packet() const { return !pending_.empty(); }

  ConnectionFlags& flags() { return flags_; }
  // A new client on this connection: fresh flags, nothing held.
  void reset();

 private:
  enum class Unit { handled, incomplete, stop };
  Unit take_unit(std::string& out);
  Unit take_packet(std::string& out);
  void answer_packet(std::string_view packet, std::string& out);
  void send(GdbPacket reply, std::string& out);

  std::string pending_;
  std::string last_frame_;
  ConnectionFlags flags_;
};

}  // namespace kv::gdbserver
