#include "javalink_state.h"

#include "kv/internal/hostlink_reset.h"

namespace kv {

javalink_detail::JavalinkState& javalink_detail::javalink_state() {
  static JavalinkState state;
  return state;
}

void internal::reset_javalink() { javalink_detail::javalink_state() = javalink_detail::JavalinkState{}; }

}  // namespace kv
