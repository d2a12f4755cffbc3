// The emulated programmer on one of its lines, open: UDP on loopback or a
// pseudo-terminal behind the stand-in serial library (port 7).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kv/host_settings.h"
#include "kv/prog/link/sap_command_set.h"
#include "kv/sap/sapinterface.h"
#include "kv/unit_state.h"
#include "kvemu/sap/serial_programmer.h"
#include "kvemu/sap/udp_programmer.h"
#include "sap_fixture.h"

namespace kvtest {

enum class Line { ethernet, serial };

inline std::string line_name(const ::testing::TestParamInfo<Line>& info) {
  return info.param == Line::ethernet ? "Ethernet" : "Serial";
}

using Bytes = std::vector<std::uint8_t>;

class SapLineTest : public ::testing::TestWithParam<Line> {
 protected:
  void SetUp() override {
    kv::reset_all_units();
    if (GetParam() == Line::ethernet) {
      ASSERT_EQ(kv::prog::open_ethernet_programmer("127.0.0.1", udp.port()), 0);
    } else {
      ASSERT_TRUE(kv::set_support_folder_override(KV_SERIALCM2_DIR));
      ::setenv("KV_SERIAL_DEVICE_7", serial.device_path().c_str(), 1);
      ASSERT_EQ(kv::prog::open_serial_port_115200(7), 0);
    }
    model.clear_requests();
  }
  void TearDown() override {
    kv::sap::close_sap_port();
    kv::reset_all_units();
    ::unsetenv("KV_SERIAL_DEVICE_7");
  }

  std::vector<Bytes> received() const { return requests_as_bytes(model); }

  // The requests once `count` have arrived: a command sent without waiting
  // reaches the programmer's thread a moment later.
  std::vector<Bytes> received_when(std::size_t count) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (model.requests().size() < count && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return received();
  }

  kvemu::sap::ProgrammerModel model;
  kvemu::sap::UdpProgrammer udp{model};
  kvemu::sap::SerialProgrammer serial{model};
};

}  // namespace kvtest
