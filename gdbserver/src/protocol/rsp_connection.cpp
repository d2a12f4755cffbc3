/*
 * Cuts the client's byte stream into packets, interrupts and acknowledgements, and collects the
 * bytes to send back. receive appends to pending_ and takes units off its front until it is empty
 * or a unit cannot be handled. A packet is checked for form and checksum, unescaped, dispatched
 * and framed. last_frame_ keeps the latest frame for a resend and flags_ carries the connection's
 * modes from packet to packet; reset returns both, and pending_, to their starting state.
 */
#include "kv/gdbserver/rsp_connection.h"

#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_dispatch.h"
#include "kv/gdbserver/stop_check.h"

namespace kv::gdbserver {
namespace {

constexpr char kInterrupt = 0x03;
constexpr std::size_t kChecksumDigits = 2;

bool tracing() { return message_level_on(MessageLevel::packet_trace); }

void trace(std::string_view text) {
  if (tracing()) write_message(MessageLevel::packet_trace, text);
}

GdbPacket error_reply(std::string_view error, const ConnectionFlags& flags) {
  GdbPacket reply;
  // Without acknowledgements nobody resends: the error reply alone tells the client.
  if (!flags.no_ack_mode) reply.acknowledgement = "-";
  reply.data = error;
  reply.checksum = compute_checksum(error);
  return reply;
}

}  // namespace

std::string RspConnection::receive(std::string_view bytes) {
  pending_.append(bytes);
  std::string out;
  while (!pending_.empty()) {
    const Unit unit = take_unit(out);
    // An incomplete packet stays in pending_ for the next call, while a stop has already emptied
    // the buffer.
    if (unit != Unit::handled) break;
  }
  return out;
}

// Treats the bytes still waiting as a whole packet, so a cut-off one goes through the usual checks
// and gets an answer instead of blocking those that follow.
std::string RspConnection::expire_partial_packet() {
  std::string out;
  if (pending_.empty()) return out;
  const std::string packet = std::move(pending_);
  pending_.clear();
  answer_packet(packet, out);
  return out;
}

void RspConnection::reset() {
  pending_.clear();
  last_frame_.clear();
  flags_ = ConnectionFlags{};
}

RspConnection::Unit RspConnection::take_unit(std::string& out) {
  const char first = pending_.front();
  switch (first) {
    case '$':
      return take_packet(out);
    case kInterrupt:
      write_message(MessageLevel::command, "->[Interrupt]");
      pending_.erase(0, 1);
      run_interrupt(flags_);
      return Unit::handled;
    case '+':
      trace("->+");
      pending_.erase(0, 1);
      return Unit::handled;
    case '-':
      trace("->-");
      pending_.erase(0, 1);
      // Nothing to repeat before the first reply has been sent.
      if (!last_frame_.empty()) out += last_frame_;
      return Unit::handled;
    default:
      write_message(MessageLevel::error, "GDB PACKET ERROR : " + pending_);
      // Drops everything behind the unexpected byte as well.
      pending_.clear();
      return Unit::stop;
  }
}

RspConnection::Unit RspConnection::take_packet(std::string& out) {
  const std::size_t hash = pending_.find('#');
  const std::size_t next_start = pending_.find('$', 1);
  std::size_t end = std::string::npos;
  // npos is the largest size_t, so a missing '#' also counts as later than a found '$'. In
  // "$m10$g#67" the second '$' is at 4 and the '#' at 6, so "$m10" is taken alone.
  if (next_start < hash) {
    end = next_start;  // another packet begins before this one ended
  } else if (hash != std::string::npos && pending_.size() - hash > kChecksumDigits) {
    // '#' and both checksum digits must have arrived: "$g#67" has 3 bytes from the '#' on and ends
    // at 5.
    end = hash + 1 + kChecksumDigits;
  } else if (pending_.size() > kMaxPacketSize) {
    // Past the size limit the buffer is taken as it is, so a packet without an end cannot grow it
    // further.
    end = pending_.size();
  } else {
    return Unit::incomplete;
  }
  const std::string packet = pending_.substr(0, end);
  pending_.erase(0, end);
  answer_packet(packet, out);
  return Unit::handled;
}

void RspConnection::answer_packet(std::string_view packet, std::string& out) {
  // Set anew for each packet; if it is false after dispatch, the reply is not sent.
  flags_.reply_due = true;
  trace("->" + std::string(packet));
  if (!check_packet(packet)) {
    write_message(MessageLevel::error, "Invalid Packet.");
    send(error_reply("E00", flags_), out);
    return;
  }
  const std::string_view payload = packet_payload(packet);
  if (!checksum_matches(payload, packet_checksum(packet))) {
    write_message(MessageLevel::error, "Command Packet Invalid Checksum.");
    send(error_reply("E01", flags_), out);
    return;
  }
  // Unescaping comes after the checksum test, because the checksum covers the payload as it was
  // transmitted.
  GdbPacket reply = dispatch_packet(flags_, unescape_payload(payload));
  if (flags_.reply_due) send(std::move(reply), out);
}

void RspConnection::send(GdbPacket reply, std::string& out) {
  const std::string frame = frame_reply(reply);
  trace("<-" + frame);
  out += frame;
  // Stored without the acknowledgement, so "+$OK#9a" is kept as "$OK#9a" and a resend does not
  // acknowledge a second time.
  last_frame_ = frame.substr(reply.acknowledgement.size());
}

}  // namespace kv::gdbserver
