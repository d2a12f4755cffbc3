// A session started in-process: the session library's units with a C host
// record, the stand-in debug libraries in the support folder and the device
// description below it.
#pragma once

#include <cstdint>
#include <string>

#include "core_fixture.h"
#include "export_frame.h"
#include "kv/trace_log.h"

extern "C" {
std::uint8_t init_interface(callback_struct_type*, std::uint32_t);
std::uint8_t close_interface();
void init_session_number(std::uint32_t);
}

namespace kv::sessionlib::testing {

constexpr const char* kDevice = "Kelvane_Test_KVM4";
constexpr std::uint32_t kArmDuv = 10;

class InterfaceFixture : public ::testing::Test, public session::testing::CoreFixture {
 public:
  // The lock is created before any exported routine runs, and the device name is stored before
  // start() looks it up.
  InterfaceFixture() {
    create_api_lock();
    sandbox.host.set_setting("KVDEBUG", "CURRENTDEVICE", kDevice);
  }
  // A test may end with the in-routine flag still set, so it is cleared here for the next one. The
  // log is closed while the base class still holds the folder it lies in.
  ~InterfaceFixture() override {
    set_in_routine(false);
    close_debug_log();
    free_api_lock();
  }

  std::string base_folder() const { return dir.path() + "/ide/dbgplug/"; }
  // The path is kDevice split at its underscores, Kelvane/Test/KVM4.DDF. The section name is free,
  // but the file's place is fixed, so each call replaces the previous description.
  void describe(const std::string& section, const std::string& keys) {
    dir.make_dir("ide/dbgplug/Kelvane/supportFiles_ARM");
    dir.make_dir("ide/dbgplug/Kelvane/supportFiles_ARM/Kelvane");
    dir.make_dir("ide/dbgplug/Kelvane/supportFiles_ARM/Kelvane/Test");
    dir.write_file("ide/dbgplug/Kelvane/supportFiles_ARM/Kelvane/Test/KVM4.DDF",
                   "[" + section + "]\n" + keys);
  }
  void describe_with_library(const char* built) {
    describe(kDevice, "DUV=kvm4\n");
    install_library(built, "eclipse_kvm4.so");
  }
  std::uint8_t start() { return init_interface(records.callbacks(), kArmDuv); }
};

}  // namespace kv::sessionlib::testing
