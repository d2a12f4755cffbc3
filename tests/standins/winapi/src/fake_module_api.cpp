/*
 * Plays a scripted loader: loading a listed file yields a module number that resolving and
 * releasing trace back to its file name.
 */
#include "kvtest/fake_module_api.h"

namespace kvtest {

FakeModuleApi::Module FakeModuleApi::load_library(const std::string& file_name) {
  calls.push_back("load " + file_name);
  // The failed attempt is already recorded; no reference is counted.
  if (libraries.count(file_name) == 0) return kv::winapi::kNoModule;
  // One module per file, counted like the system's loader does.
  auto [entry, added] = modules_.emplace(file_name, static_cast<Module>(0x1000 + modules_.size()));
  names_[entry->second] = file_name;
  ++references[entry->second];
  return entry->second;
}

void* FakeModuleApi::resolve(Module module, const char* name) {
  const auto& entries = libraries.at(names_.at(module));
  const auto entry = entries.find(name);
  return entry != entries.end() ? entry->second : nullptr;
}

void FakeModuleApi::release(Module module) {
  // The name outlives the last release, so resolve keeps working.
  calls.push_back("release " + names_.at(module));
  --references[module];
}

}  // namespace kvtest
