/*
 * Keeps the one record shared by request building, sending and reply reading.
 */
#include "javalink_state.h"

#include "kv/unit_state.h"

namespace kv::hostlink {

javalink_detail::JavalinkState& javalink_detail::javalink_state() {
  static UnitState<JavalinkState> state;
  return *state;
}

}  // namespace kv::hostlink
