/*
 * Gives a fake host a temporary folder tree, loads the session library by path for the tests to
 * bind, and lets them describe a device and search the host's output.
 */
#include "sessionlib_host.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kv::session::testing {

SessionLibraryHost::SessionLibraryHost() : records(sandbox.host) {
  dir.make_dir("ide");
  dir.make_dir("ide/dbgplug");
  dir.make_dir("ide/dbgplug/Kelvane");
  sandbox.host.set_folder(dir.path() + "/ide/host");
  library_ = dlopen(KV_SESSIONLIB, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(library_, nullptr) << dlerror();
}

SessionLibraryHost::~SessionLibraryHost() {
  // A failed load is merely recorded by the constructor, so the handle can be null here. The
  // sandbox, folder and records are destroyed after this body, so they outlive the library.
  if (library_ != nullptr) dlclose(library_);
}

void SessionLibraryHost::describe_device(const std::string& keys) {
  dir.make_dir("ide/dbgplug/Kelvane/supportFiles_ARM");
  dir.make_dir("ide/dbgplug/Kelvane/supportFiles_ARM/Kelvane");
  dir.make_dir("ide/dbgplug/Kelvane/supportFiles_ARM/Kelvane/Test");
  dir.write_file("ide/dbgplug/Kelvane/supportFiles_ARM/Kelvane/Test/KVM4.DDF",
                 std::string("[") + kHostDevice + "]\n" + keys);
}

bool SessionLibraryHost::host_said(std::string_view text) const {
  const auto& lines = sandbox.host.output();
  return std::any_of(lines.begin(), lines.end(),
                     [text](const std::string& line) { return line.find(text) != std::string::npos; });
}

}  // namespace kv::session::testing
