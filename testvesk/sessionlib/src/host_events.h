// The host's events (menu choices) that the host link reports on a thread of
// its own, queued until the get_target_state export runs them under the API lock.
#pragma once

#include <cstdint>

namespace kv::sessionlib {

void queue_javalink_event(std::int32_t event);
bool javalink_event_pending();
// The oldest event, low 20 bits; an empty queue gives 0x12345678 masked.
std::uint32_t next_javalink_event();

// Hands every queued event, oldest first, to external_menu_selected.
void drain_host_events();

}  // namespace kv::sessionlib
