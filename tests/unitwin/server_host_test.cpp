// The GDB server's uses of probeport through the plain C host, with the
// exports linked in, so that the network discovery can be pointed at a
// programmer emulated on loopback.
#include <gtest/gtest.h>

#include "cable_fixture.h"
#include "host/probeport_host.h"
#include "kv/ethernet/ethernet.h"
#include "kv/internal/discovery_controls.h"
#include "kv/sap/sapinterface.h"
#include "kv/transport/network_device_rules.h"
#include "kv/unitwin/probe_profile.h"
#include "kvemu/sap/udp_programmer.h"
#include "probeport.h"

namespace unitwintest {
namespace {

// The C host hands back the context pointer untouched, so it must be the address of a
// std::vector<std::string>. The line is copied into a string of its own and need not outlive the
// call.
void collect(const char* line, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(line);
}

class ServerHostTest : public CableTest {
 protected:
  void SetUp() override {
    // The emulated server is a member and thus already constructed here, so its port is known.
    // Discovery must be pointed at it before a test enumerates anything.
    kv::ethernet::set_configured_device_port(server.port());
    kv::ethernet::internal::set_discovery_wait(2000, 1);
    plug_usb_device(1, "Kelvane,USB-TQ-ARM,A100,REV C");
  }
  // The entries are matched to the struct's members by position alone, so they must follow its
  // order. The first stays null, and the linked exports fill the function pointers.
  probeport_host host{nullptr,
                      open_debug_file,
                      close_debug_file,
                      reenumerate_all_port_types,
                      get_enumerated_number_of_ports,
                      get_port_descriptor,
                      get_port_descriptor_short,
                      set_local_machine_ip_number,
                      kv_special_features};
  // Declared before the server, which refers to it and is destroyed first.
  kvemu::sap::ProgrammerModel programmer;
  kvemu::sap::UdpProgrammer server{programmer};
};

TEST_F(ServerHostTest, ANetworkProgrammerIsListedWhenNoUsbClassHasAPort) {
  probeport_host_start(&host, support.path().c_str(), nullptr);
  char short_text[256];
  char long_text[256];
  EXPECT_EQ(probeport_host_auto_detect(&host, short_text, sizeof short_text, long_text, sizeof long_text), 0u)
      << "a plain ARM probe is none of the kinds, and the network is no class of the detection";

  std::vector<std::string> listing;
  probeport_host_list_hardware(&host, collect, &listing);
  // Guards the index below: the network class is expected on the fifth line.
  ASSERT_GE(listing.size(), 5u);
  EXPECT_EQ(listing[4], "class 6 : 127.0.0.1  :  Halberd-Emu");

  std::vector<std::string> lines;
  // One programmer gives three entries, as it can be named by its own name, its address or
  // ETHERNET1. The last two carry the DUPLICATE mark, yet they count in the returned 3.
  EXPECT_EQ(probeport_host_port_list(&host, collect, &lines), 3);
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          "INTERFACE=HALBERD        PORT=Halberd-Emu              ; 127.0.0.1  :  Halberd-Emu[PortNum=41]",
          "INTERFACE=HALBERD        PORT=127.0.0.1                ; 127.0.0.1  :  "
          "Halberd-Emu[PortNum=41][DUPLICATE]",
          "INTERFACE=HALBERD        PORT=ETHERNET1                ; 127.0.0.1  :  "
          "Halberd-Emu[PortNum=41][DUPLICATE]",
      }));
}

TEST_F(ServerHostTest, UnderAProfileWhoseProgrammerCodeDiffersTheNetworkProgrammerIsNoPort) {
  kv_special_features(PROBEPORT_SET_SUPPORT_FOLDER, 0, 0, 0, 0, const_cast<char*>(support.path().c_str()));
  // The codes 200 and 202 count no ports: they select the Zunfo and the Pikra profile and return
  // 0. The calls with 6 count the network programmers under the profile chosen last.
  EXPECT_EQ(get_enumerated_number_of_ports(200), 0);
  EXPECT_EQ(get_enumerated_number_of_ports(6), 0) << "model 12 is a programmer only under the ARM profile";
  programmer.set_config([] {
    kvemu::sap::ProgrammerConfig config;
    config.device_type = 0;
    return config;
  }());
  // The programmer changed its model after the ports had been counted, so they are enumerated
  // again before the next count.
  EXPECT_EQ(reenumerate_all_port_types(), 1);
  EXPECT_EQ(get_enumerated_number_of_ports(6), 1) << "the Zunfo profile's programmer code";
  EXPECT_EQ(get_enumerated_number_of_ports(202), 0);
  EXPECT_EQ(get_enumerated_number_of_ports(6), 1) << "Pikra shares the code";
}

TEST_F(CableTest, TheNetworkRulesFollowTheProfileAndItsRevisionBMarker) {
  struct Case {
    std::uint32_t profile;
    std::int32_t model;
    const char* revision;
    bool programmer;
  };
  // Model 0 with the Rev. B marker is a programmer under Zunfo but not under Pikra, so the marker
  // counts only together with the profile. One entry has spaces around the marker.
  const Case cases[] = {
      {kv::unitwin::kArmProfile, 1, "Rev. C", true},       {kv::unitwin::kArmProfile, 12, "Rev. C", true},
      {kv::unitwin::kArmProfile, 11, "Rev. C", false},     {kv::unitwin::kZunfoProfile, 0, "Rev. B", true},
      {kv::unitwin::kZunfoProfile, 16, "Rev. C", false},   {kv::unitwin::kPikraProfile, 0, "Rev. B", false},
      {kv::unitwin::kPikraProfile, 14, " Rev. B ", false}, {kv::unitwin::kPikraProfile, 13, "Rev. C", true},
  };
  for (const Case& c : cases) {
    select_profile(c.profile);
    kv::ethernet::TDeviceInfo device;
    device.device_type = c.model;
    device.hardware_revision = c.revision;
    EXPECT_EQ(kv::transport::is_network_programmer(device), c.programmer) << c.profile << " " << c.model;
    EXPECT_FALSE(kv::transport::is_network_trace_probe(device));
  }
  kv::ethernet::TDeviceInfo trace_probe;
  // Model 2 is the counterpart to the loop, where no device may pass as a trace probe. It is
  // checked under Pikra, the profile the last case selected.
  trace_probe.device_type = 2;
  EXPECT_TRUE(kv::transport::is_network_trace_probe(trace_probe));
}

}  // namespace
}  // namespace unitwintest
