// Opening the link: the port driver's port with its hardware kind and
// registers, or a parallel cable by a base address the port table found.
#include <gtest/gtest.h>

#include "cable_fixture.h"
#include "kv/testing/capture_log.h"
#include "kv/transport/port_table.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/io_delay.h"
#include "kv/unitwin/revb_cable.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;

// The test opens nothing itself; it checks what the fixture's own open left behind. 65535 is the
// full wait counter, and any value other than 0 means a working link.
TEST_F(RevBCableTest, APortOpenResetsTheLinkAndLeavesTheCableAtRest) {
  EXPECT_EQ(current_hardware_type(), KVhardware_type::KVParallelBDMCable);
  EXPECT_EQ(cable_registers().data, kCableBase);
  EXPECT_EQ(cable_registers().status, kCableBase + 1);
  EXPECT_EQ(cable_registers().control, kCableBase + 2);
  EXPECT_FALSE(cable_registers().emulated);
  EXPECT_EQ(HS_ERROR(), 65535);
  EXPECT_EQ(handshake_reload(), 65535);
  EXPECT_EQ(handshake_inner_count(), 32);
  EXPECT_EQ(io_delay_count(), 0);
  EXPECT_EQ(cable.control(), kControlRest);
  EXPECT_EQ(max_block_size(), 1200);
}

TEST_F(RevBCableTest, APortTheDriverRefusesLeavesTheLinkFailed) {
  kv::testing::CapturingLogSink log;
  EXPECT_FALSE(open_cable_port(5)) << "no parallel port was found there";
  EXPECT_EQ(HS_ERROR(), 0);
  EXPECT_TRUE(logged(log.lines(), "OPEN_CABLE_PORT : PORT 5 NOT OPENED - HS_ERROR := 0"));
  // A failed open is not final: the next good one loads the counter again.
  EXPECT_TRUE(open_cable_port(1));
  EXPECT_EQ(HS_ERROR(), 65535);
}

TEST_F(RevBCableTest, ABaseAddressOpensOnlyAParallelPortTheTableFound) {
  kvemu::bdm::BdmTarget other_target;
  kvemu::bdm::RevBCable other_cable{other_target};
  CableAtPort other_port{other_cable, 0x278};
  kv::unitwin::ScopedLptPort use(other_port);
  // A value other than 0, so that the check below can show that even a refused open resets the
  // delay.
  set_io_delay_count(15);
  kv::testing::CapturingLogSink log;
  EXPECT_FALSE(open_cable_port_address(0x278));
  EXPECT_EQ(HS_ERROR(), 0);
  EXPECT_EQ(io_delay_count(), 0);
  EXPECT_EQ(other_port.accesses(), 0u) << "nothing is written to an address nobody found";
  // The refusal comes before the registers are set, so they still name the port opened earlier.
  EXPECT_EQ(cable_registers().data, kCableBase);
  EXPECT_TRUE(logged(log.lines(), "OPEN_CABLE_PORT_ADDRESS : $0278 IS NO PARALLEL PORT OF THE PORT TABLE"));

  // The table entry alone is not enough for the test: the port list is invalidated too, so that
  // the next open looks the address up afresh and finds 0x278.
  kv::transport::set_detected_parallel_port(2, 0x278);
  kv::transport::invalidate_port_list();
  ASSERT_TRUE(open_cable_port_address(0x278));
  EXPECT_EQ(HS_ERROR(), 65535);
  EXPECT_EQ(cable_registers().data, 0x278);
  EXPECT_EQ(cable_registers().control, 0x27A);
  // Two bytes make up one command, and finding it in the other cable's record proves that the data
  // and strobes went to the new base.
  send_probe_byte(0xE4);
  send_last_probe_byte(0xE4);
  EXPECT_EQ(other_cable.commands().back(), (Bytes{0xE4, 0xE4})) << "the cable at the new base";
}

TEST_F(CableTest, RegistersBelowAddress65AreNeverTouched) {
  kvemu::bdm::BdmTarget target;
  kvemu::bdm::RevBCable cable{target};
  // 0x30 is 48, so the data, status and control registers at 48, 49 and 50 all lie below the
  // limit.
  CableAtPort port{cable, 0x30};
  kv::unitwin::ScopedLptPort use(port);
  kv::transport::set_detected_parallel_port(1, 0x30);
  kv::transport::invalidate_port_list();
  // The open succeeds because the table lists the port; the limit acts on each register access.
  // Reads then give 0, which fails the first wait just as a missing port does.
  ASSERT_TRUE(open_cable_port(1));
  EXPECT_EQ(read_port_register(0x31), 0);
  kv::testing::CapturingLogSink log;
  send_probe_byte(0xE4);
  EXPECT_EQ(HS_ERROR(), 0) << "every wait times out";
  EXPECT_TRUE(logged(log.lines(), "TIMEOUT3"));
  EXPECT_EQ(port.accesses(), 0u);
}

}  // namespace
}  // namespace unitwintest
