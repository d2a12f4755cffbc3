// The session core's surroundings: a support folder below the host's folder,
// a description file with the devices a test writes, the library files a
// test puts beside it, and the session's records as a C host fills them.
#pragma once

#include <filesystem>
#include <string>

#include "../engine/record_host.h"
#include "kv/session/device_database.h"
#include "kv/session/session_core.h"
#include "session_fixture.h"

namespace kv::session::testing {

class CoreFixture : public SessionFixture {
 public:
  CoreFixture() : records(sandbox.host) {
    dir.make_dir("ide");
    dir.make_dir("ide/dbgplug");
    dir.make_dir("ide/dbgplug/Kelvane");
    sandbox.host.set_folder(dir.path() + "/ide/host");
    SessionCore& core = session_core();
    core.support_folder = support_folder();
    core.description_folder = support_folder();
    core.callbacks = records.callbacks();
    core.vesk_data = &records.state();
    core.core_mode = arm_duv;
    core.no_delay = true;
  }
  ~CoreFixture() { unload_library(); }

  std::string support_folder() const { return dir.path() + "/ide/dbgplug/Kelvane/"; }

  // One device section (its keys one per line) in the description file, loaded.
  bool use_device(const std::string& name, const std::string& keys) {
    dir.write_file("ide/dbgplug/Kelvane/devices.ddf", "[" + name + "]\n" + keys);
    set_session_device_name(name);
    return Load_Supported_Devices(support_folder(), "devices.ddf", false);
  }

  // Puts a copy of the built library into the support folder under `name`.
  void install_library(const std::string& built, const std::string& name) {
    std::filesystem::copy_file(built, support_folder() + name,
                               std::filesystem::copy_options::overwrite_existing);
  }

  int error_lines_holding(std::string_view text) const {
    int count = 0;
    for (const std::string& line : sandbox.host.output())
      if (line.starts_with("E") && line.find(text) != std::string::npos) ++count;
    return count;
  }

  enginetest::RecordHost records;
};

}  // namespace kv::session::testing
