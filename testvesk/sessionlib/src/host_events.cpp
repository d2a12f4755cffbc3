/*
 * Passes event codes from the host link's thread to the thread that runs the exports. Producer and
 * consumer share one deque, and each access to it holds event_lock. The drain loop takes one code
 * at a time and runs its menu action with the lock released, so new events can be queued meanwhile
 * and are handled in the same drain.
 */
#include "host_events.h"

#include <deque>
#include <mutex>

#include "kv/unit_state.h"
#include "session_host_link.h"
#include "session_menus.h"

namespace kv::sessionlib {
namespace {

constexpr std::uint32_t kEventMask = 0xFFFFF;
constexpr std::uint32_t kNoEvent = 0x12345678;

struct EventQueue {
  std::deque<std::uint32_t> events;
};

// The host link's thread fills the queue; the exports empty it.
std::mutex event_lock;

EventQueue& queue() {
  static UnitState<EventQueue> state;
  return *state;
}

}  // namespace

void queue_javalink_event(std::int32_t event) {
  std::lock_guard hold(event_lock);
  queue().events.push_back(static_cast<std::uint32_t>(event));
}

bool javalink_event_pending() {
  std::lock_guard hold(event_lock);
  return !queue().events.empty();
}

std::uint32_t next_javalink_event() {
  std::lock_guard hold(event_lock);
  std::deque<std::uint32_t>& events = queue().events;
  std::uint32_t event = kNoEvent;
  if (!events.empty()) {
    event = events.front();
    events.pop_front();
  }
  // An empty queue gives 0x45678, which a real event can also have, so ask javalink_event_pending
  // first.
  return event & kEventMask;
}

void drain_host_events() {
  while (javalink_event_pending()) {
    set_host_event_processing(true);
    external_menu_selected(next_javalink_event());
    set_host_event_processing(false);
  }
}

}  // namespace kv::sessionlib
