// Load services that record what the load commands asked of the rest of the
// engine, in order, and answer the breakpoint question as told.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "kv/load/load_services.h"

namespace kv::load::testing {

class RecordingServices : public LoadServices {
 public:
  void unload_symbols() override { calls.push_back("unload symbols"); }
  void select_debug_symbols(bool on) override { calls.push_back(on ? "debug symbols" : "map symbols"); }
  void load_map_command(std::string_view name) override { calls.push_back("map " + std::string(name)); }
  void invalidate_memory_cache() override { calls.push_back("invalidate cache"); }
  void request_refresh() override { calls.push_back("refresh request"); }
  void refresh_after_stop() override { calls.push_back("refresh after stop"); }
  bool current_core_has_breakpoints() override { return breakpoints; }
  void show_message(std::uint32_t n) override { calls.push_back("message " + std::to_string(n)); }
  void show_interpreter_message(std::uint16_t n) override {
    calls.push_back("interpreter message " + std::to_string(n));
  }

  bool has(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  std::vector<std::string> calls;
  bool breakpoints = false;
};

}  // namespace kv::load::testing
