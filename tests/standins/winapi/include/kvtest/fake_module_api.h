// A scripted Windows loader for the USB manager: library files that load
// with the entries the test gives them, a thread id and a performance
// counter. Loads and releases are recorded in order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kv/winapi/module_api.h"

namespace kvtest {

class FakeModuleApi : public kv::winapi::ModuleApi {
 public:
  using Module = kv::winapi::Module;

  // File name → entry name → address.
  std::map<std::string, std::map<std::string, void*>> libraries;
  std::vector<std::string> calls;  // "load kvusb64bin64os.dll", "release kvusb64bin64os.dll"
  std::map<Module, int> references;

  std::uint32_t thread_id = 1;
  std::optional<std::int64_t> frequency = 10'000'000;
  std::int64_t counter = 0;

  Module load_library(const std::string& file_name) override;
  void* resolve(Module module, const char* name) override;
  void release(Module module) override;
  std::uint32_t current_thread_id() override { return thread_id; }
  std::optional<std::int64_t> performance_frequency() override { return frequency; }
  std::int64_t performance_counter() override { return counter; }

 private:
  std::map<std::string, Module> modules_;
  std::map<Module, std::string> names_;
};

}  // namespace kvtest
