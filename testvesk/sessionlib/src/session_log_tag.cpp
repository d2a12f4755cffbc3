#include "session_log_tag.h"

#include <mutex>

#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::sessionlib {
namespace {

struct TagState {
  bool buffering = false;
  std::optional<std::uint32_t> session;
};

// The log asks from any thread; the settings change under the API lock.
std::mutex tag_mutex;

TagState& tag_state() {
  static UnitState<TagState> state;
  return *state;
}

}  // namespace

void set_log_buffering(bool on) {
  std::lock_guard hold(tag_mutex);
  tag_state().buffering = on;
}

void set_tagged_session(std::optional<std::uint32_t> session) {
  std::lock_guard hold(tag_mutex);
  tag_state().session = session;
}

std::string session_log_tag() {
  std::lock_guard hold(tag_mutex);
  const TagState& state = tag_state();
  if (!state.buffering || !state.session) return {};
  return "VESKINT" + std::to_string(*state.session) + ":";
}

}  // namespace kv::sessionlib

const char* kv::trace_log_tag() noexcept {
  // The caller uses the text right away, on its own thread.
  thread_local std::string tag;
  try {
    tag = kv::sessionlib::session_log_tag();
  } catch (...) {
    tag.clear();
  }
  return tag.c_str();
}
