// The serial path end to end: our kelvane_serialcm2.so from a support folder,
// and the emulated programmer on a pseudo-terminal named as port 7.
#pragma once

#include <cstdlib>
#include <string>

#include "kv/host_settings.h"
#include "kvemu/sap/serial_programmer.h"
#include "sap_fixture.h"

namespace kvtest {

inline constexpr std::int32_t kEmulatorPort = 7;

class SerialLineTest : public SapTest {
 protected:
  void SetUp() override {
    SapTest::SetUp();
    ASSERT_TRUE(kv::set_support_folder_override(KV_SERIALCM2_DIR));
    ::setenv("KV_SERIAL_DEVICE_7", programmer.device_path().c_str(), 1);
  }
  void TearDown() override {
    SapTest::TearDown();
    ::unsetenv("KV_SERIAL_DEVICE_7");
  }
  // The bytes the programmer received since `from`.
  std::vector<std::uint8_t> received_since(std::size_t from) const {
    const auto all = programmer.bytes_received();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }

  kvemu::sap::ProgrammerModel model;
  kvemu::sap::SerialProgrammer programmer{model};
};

}  // namespace kvtest
