/*
 * Appends each noted service call to one list, together with the target state and running flag
 * read at that moment, so tests can check order and session state afterwards.
 */
#include "recording_services.h"

#include "kv/engine/session_flags.h"
#include "kv/engine/target_state.h"

namespace enginetest {

void RecordingServices::load_device_description(std::string_view device_name) {
  note("load_device_description " + std::string(device_name));
}

void RecordingServices::note(std::string what) {
  calls.push_back({std::move(what), kv::engine::peek_last_state(), kv::engine::command_running()});
}

std::vector<std::string> RecordingServices::names() const {
  std::vector<std::string> n;
  for (const Call& c : calls) n.push_back(c.what);
  return n;
}

}  // namespace enginetest
