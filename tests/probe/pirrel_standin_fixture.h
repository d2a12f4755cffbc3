// A probe test whose support folder holds our stand-in probe-firmware
// library, with the control record of the copy the product loaded.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "kv/probe/pirrel_binding.h"
#include "kvfake/pirrel_control.h"
#include "probe_fixture.h"

namespace probetest {

class PirrelStandinTest : public ProbeTest {
 protected:
  void SetUp() override {
    placed = support.path() + "/kvpirrelv1.so";
    std::filesystem::copy_file(KV_PIRREL_V1_STANDIN, placed);
  }
  void TearDown() override {
    kv::probe::external_unload_pirrel_library();
    if (handle != nullptr) dlclose(handle);
  }
  // Valid once the product has loaded the library.
  kvfake::FakePirrelControl& control() {
    if (handle == nullptr) handle = dlopen(placed.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    auto entry = reinterpret_cast<kvfake::FakePirrelControlEntry*>(dlsym(handle, "kvfake_pirrel_control"));
    return *entry();
  }

  std::string placed;
  void* handle = nullptr;
};

}  // namespace probetest
