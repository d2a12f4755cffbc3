// A host of the deliverable sessionlib_arm.so: loads it by path with
// RTLD_LOCAL, binds its exports by name, and hands it the plain C callback
// record of a fake host whose folder holds the session's support files.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "../engine/record_host.h"
#include "kv/host_records.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace kv::session::testing {

// The device the host's settings name, and its description file below the support folder.
inline constexpr const char* kHostDevice = "Kelvane_Test_KVM4";
inline constexpr std::uint32_t kArmDuv = 10;

class SessionLibraryHost {
 public:
  SessionLibraryHost();
  ~SessionLibraryHost();
  SessionLibraryHost(const SessionLibraryHost&) = delete;
  SessionLibraryHost& operator=(const SessionLibraryHost&) = delete;

  template <typename Function>
  Function* bind(const char* name) const {
    return reinterpret_cast<Function*>(dlsym(library_, name));
  }

  std::string base_folder() const { return dir.path() + "/ide/dbgplug/"; }
  std::string support_folder() const { return base_folder() + "Kelvane/"; }
  // Writes the description file of kHostDevice with these keys.
  void describe_device(const std::string& keys);

  bool host_said(std::string_view text) const;

  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir dir;
  enginetest::RecordHost records;

 private:
  void* library_ = nullptr;
};

}  // namespace kv::session::testing
