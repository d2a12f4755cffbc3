#include "session_log_tag.h"

#include <mutex>
#include <set>

#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::sessionlib {
namespace {

struct TagState {
  bool buffering = false;
  std::optional<std::uint32_t> session;
  // Every tag handed out so far: the log keeps the text past the call, while another
  // thread may move the session on. One per session number, so the set stays small.
  std::set<std::string> handed_out;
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

namespace {

std::string tag_of(const TagState& state) {
  if (!state.buffering || !state.session) return {};
  return "VESKINT" + std::to_string(*state.session) + ":";
}

}  // namespace

std::string session_log_tag() {
  std::lock_guard hold(tag_mutex);
  return tag_of(tag_state());
}

}  // namespace kv::sessionlib

// No thread_local here: hosts load this library with dlopen, where it would be dynamic TLS.
const char* kv::trace_log_tag() noexcept {
  using namespace kv::sessionlib;
  try {
    std::lock_guard hold(tag_mutex);
    TagState& state = tag_state();
    const std::string tag = tag_of(state);
    if (tag.empty()) return "";
    return state.handed_out.insert(tag).first->c_str();
  } catch (...) {
    return "";
  }
}
