// A fresh transport aimed at a hand-played device on loopback, under a fake
// clock: datagrams the test queues before a call are what the call receives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "kv/ethernet/ethernet.h"
#include "kv/testing/fake_clock.h"
#include "kv/unit_state.h"
#include "udp_peer.h"

namespace kvtest {

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kv::reset_all_units();
    kv::set_clock(&clock);
    ASSERT_TRUE(kv::ethernet::ip_bind_active());
    kv::ethernet::set_ethernet_ip_number("127.0.0.1");
    kv::ethernet::set_ethernet_port(device.port());
  }
  void TearDown() override { kv::reset_all_units(); }

  void queue(UdpPeer& from, const Bytes& datagram) {
    from.send_to(kv::ethernet::ethernet_local_port(), datagram);
  }
  void queue(const Bytes& datagram) { queue(device, datagram); }
  std::int64_t elapsed_us() const { return clock.now() - start_us; }

  static constexpr std::int64_t start_us = 1'000'000'000;
  kv::testing::FakeClock clock{start_us};
  UdpPeer device{"127.0.0.1"};
};

inline std::uint16_t after(std::uint16_t number) {
  std::uint16_t next = static_cast<std::uint16_t>((number + 1u) % 65535u);
  return next == 0 ? 1 : next;
}

}  // namespace kvtest
