// Sending the request and taking the reply.
#include "javalink_link.h"
#include "javalink_state.h"
#include "kv/javalink.h"
#include "kv/trace_log.h"

namespace kv::hostlink {

bool KV_Javalink_Transmit() {
  javalink_detail::JavalinkState& s = javalink_detail::javalink_state();
  if (s.write_position >= kJavalinkBufferSize) {
    debug_log("KV_Javalink_Transmit : IGNORED : Too much data");
    return false;
  }
  ++s.sequence;
  write_be32(s.request.data() + offsetof(JavalinkRequestHeader, length), s.write_position);
  write_be32(s.request.data() + kJavalinkSequenceOffset, s.sequence);
  s.reply.fill(0);
  try {
    javalink_detail::exchange_with_host(s.reply.data(), s.request.data());
  } catch (...) {
    // A host that fails mid-exchange has not answered.
    s.reply.fill(0);
  }
  if (!javalink_check_reply()) {
    debug_log("KV_Javalink_Transmit : ERROR processing response.");
    return false;
  }
  return true;
}

}  // namespace kv::hostlink
