// The connection assistant's state, shared by its source files only.
#pragma once

#include <string>

namespace kv::probe::probe_detail {

struct AssistantState {
  bool enabled = false;
  std::string device_name;
  std::string architecture;
};

AssistantState& assistant_state();

}  // namespace kv::probe::probe_detail
