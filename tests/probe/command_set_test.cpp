// The probe command set against the emulated probe: the bytes each routine
// sends, how it reads the reply, and the power and register rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "probe_fixture.h"

namespace probetest {
namespace {

// The text must lie within one output line, since text spread over two lines is not found. Every
// line still held by the host counts, so a test that expects text to be absent has to clear the
// output first.
bool host_shows(const kv::testing::FakeHost& host, const std::string& text) {
  for (const auto& line : host.output())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class CommandSetTest : public ProbeTest {};

TEST_F(CommandSetTest, EachRoutineSendsItsBytesAndDecodesItsReply) {
  open_probe();
  const std::uint32_t base = kv::transport::open_port_state().port_base_address;
  ASSERT_GT(base, 64u) << "the emulated registers sit above the ignored addresses";
  struct Case {
    const char* name;
    std::function<std::uint32_t()> run;
    Bytes sent;
    std::uint32_t result;
  };
  // Each `sent` is the complete traffic of its case, not a part of it. The register cases write
  // and read back but list one request, so the read is answered from the value remembered at the
  // write; the status register at base + 1 is fetched from the probe with {7, 0}. An address
  // travels high byte first: 0x4058 goes out as 0x40, 0x58.
  const std::vector<Case> cases{
      {"SWD off", [] { return kv::probe::set_swd_mode(0); }, {7, 3, 0}, 1},
      {"SWD on", [] { return kv::probe::set_swd_mode(255); }, {7, 3, 255}, 1},
      {"speed",
       [] {
         kv::probe::set_tethra_hw_shift_speed(0x21);
         return kv::probe::current_shift_speed();
       },
       {7, 10, 0x21},
       0x21},
      {"data register",
       [base] {
         kv::probe::probe_write_port_register(base, 0x5C);
         return kv::probe::probe_read_port_register(base);
       },
       {7, 1, 0x5C},
       0x5C},
      {"control register",
       [base] {
         kv::probe::probe_write_port_register(base + 2, 0x0F);
         return kv::probe::probe_read_port_register(base + 2);
       },
       {7, 2, 0x0F},
       0x0F},
      {"status register", [base] { return kv::probe::probe_read_port_register(base + 1); }, {7, 0}, 0x78},
      {"upgrade CRC", [] { return kv::probe::get_probe_upgrade_crc8(); }, {7, 149}, 0x00A5},
      {"probe memory word", [] { return kv::probe::READ_CABLE_WORD(0x4058); }, {4, 0x40, 0x58, 2}, 0x312E},
      {"updated firmware",
       [] {
         kv::probe::switch_to_updated_firmware();
         // The lambda supplies this zero itself, so the result check says nothing for this case.
         // The effect is checked after the loop, in what the probe observed.
         return 0u;
       },
       {7, 144},
       0},
  };
  for (const Case& c : cases) {
    // The comparison below takes the whole request list, so requests of the case before must be
    // gone.
    clear_requests();
    EXPECT_EQ(c.run(), c.result) << c.name;
    EXPECT_EQ(new_requests(), (std::vector<Bytes>{c.sent})) << c.name;
    EXPECT_TRUE(kv::probe::hs_error_good()) << c.name;
  }
  // No later case writes these two registers, so the probe still holds the values of the register
  // cases when the loop ends.
  EXPECT_EQ(probe->observed().data_register, 0x5C);
  EXPECT_EQ(probe->observed().control_register, 0x0F);
  EXPECT_EQ(probe->observed().switched_to_updated_firmware, 1);
}

TEST_F(CommandSetTest, RegistersUnwrittenOrAtLowAddressesReadAs255WithoutTraffic) {
  open_probe();
  const std::uint32_t base = kv::transport::open_port_state().port_base_address;
  // 64 is the last ignored address. The 1 written there is neither sent nor remembered, or the
  // read would return 1 instead of 255.
  for (const std::uint32_t address : {0u, 1u, 64u}) {
    kv::probe::probe_write_port_register(address, 1);
    EXPECT_EQ(kv::probe::probe_read_port_register(address), 255) << address;
  }
  EXPECT_EQ(kv::probe::probe_read_port_register(base), 255) << "never written";
  EXPECT_EQ(kv::probe::probe_read_port_register(base + 3), 255) << "no such register";
  EXPECT_TRUE(new_requests().empty());
}

TEST_F(CommandSetTest, SwdRefusedByTheProbeWarnsAndReportsFailure) {
  kvemu::ProbeModelConfig config;
  config.swd_supported = false;
  open_probe(config);
  // The return value and the link state are separate results: a refusal gives false here while
  // hs_error_good() stays true, so a caller has to look at both.
  EXPECT_FALSE(kv::probe::set_swd_mode(255));
  EXPECT_TRUE(host_shows(sandbox.host, "WARNING - SWD IS NOT SUPPORTED FOR SELECTED INTERFACE!"));
  EXPECT_TRUE(kv::probe::hs_error_good()) << "the probe acknowledged; only the word was missing";
}

TEST_F(CommandSetTest, PowerFollowsTheProbeKindAndFramesLongDelaysWithStatusText) {
  open_probe();
  kv::probe::poweruptarget(3);
  EXPECT_TRUE(new_requests().empty()) << "a standard probe has no power switch";
  kv::transport::close_port_driver();

  auto fx_probe = std::make_shared<kvemu::ProbeModel>();
  auto fx = kvemu::make_usb_probe(fx_probe, "Kelvane,USB-TH-ARM FX,P777,REV C");
  standin.registry().plug(2, fx);
  // A port list built before the FX probe was plugged in does not hold it, so the list is dropped
  // and built again before port 22 is opened.
  kv::transport::invalidate_port_list();
  kv::transport::refresh_port_list();
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(22));

  // The two delays straddle the limit: at 1000 ms no text appears, at 1001 ms both lines do. The
  // clock counts microseconds, hence the factor 1000 below.
  for (const std::uint32_t delay : {1000u, 1001u}) {
    // Power has to be off before each pass, because powering up a target that is already on sends
    // only the state query and would neither wait nor print.
    kv::probe::power_down_target();
    // Cleared after the power-down and before the power-up, so that the text checks see the output
    // of the power-up alone.
    sandbox.host.clear_output();
    kv::transport::connection_settings().tethra_powerupdelay = delay;
    const std::int64_t before = sandbox.clock.now();
    kv::probe::poweruptarget(3);
    EXPECT_GE(sandbox.clock.now() - before, static_cast<std::int64_t>(delay) * 1000);
    EXPECT_EQ(host_shows(sandbox.host, "Powering up the target ... "), delay > 1000) << delay;
    EXPECT_EQ(host_shows(sandbox.host, "Done."), delay > 1000) << delay;
    EXPECT_TRUE(fx_probe->observed().power_on);
    EXPECT_EQ(fx_probe->observed().power_code, 3);
  }
  const auto requests_before = fx->requests().size();
  kv::probe::poweruptarget(3);
  EXPECT_EQ(fx->requests().size(), requests_before + 1) << "power already on: only the state query (7, 47)";
  EXPECT_EQ(fx->requests().back(), (Bytes{7, 47}));

  const std::int64_t before = sandbox.clock.now();
  kv::probe::power_down_target();
  EXPECT_FALSE(fx_probe->observed().power_on);
  EXPECT_GE(sandbox.clock.now() - before, (250 + 250) * 1000) << "power-down delay plus 250 ms";
  EXPECT_FALSE(kv::probe::target_power_on());
}

TEST_F(CommandSetTest, VersionBlocksAndTheExtendedQueryDecode) {
  kvemu::ProbeModelConfig config;
  config.extended_firmware = true;
  // 10000 is the smallest number refused and reads as 0, as does 0x00010203 (66051). 417 lies
  // within the limit and comes back unchanged.
  config.extended_versions = {{2, 10000}, {1, 0x00010203}, {5, 417}};
  open_probe(config);
  // The revisions are read only after this call has fetched the block. The block is text: the word
  // at 0x4058, 0x312E in the first test, is the characters "1" and ".", the start of the version
  // that gives 1 and 23 here.
  kv::probe::Check_firmware_version(0x4058);
  EXPECT_EQ(kv::probe::interface_major_rev(), 1);
  EXPECT_EQ(kv::probe::interface_minor_rev(), 23);

  // The text is well formed, so it is the checksum word 0xFFFF that makes the version unknown.
  // Both revisions become 255, and the 1 and 23 of the block before do not linger.
  probe->memory().put_version_block(0xC058, "2.07", 0xFFFF);
  kv::probe::Check_firmware_version(0xC058);
  EXPECT_EQ(kv::probe::interface_major_rev(), 255) << "a block without checksum";
  EXPECT_EQ(kv::probe::interface_minor_rev(), 255);

  EXPECT_TRUE(kv::probe::detect_extended_probe_firmware());
  EXPECT_EQ(kv::probe::read_extended_version_number(kv::probe::Universal_Framework_Section::IntApplication),
            0u)
      << "10000 > 9999";
  EXPECT_EQ(kv::probe::read_extended_version_number(kv::probe::Universal_Framework_Section::BootLoader), 0u)
      << "0x00010203 > 9999";
  EXPECT_EQ(kv::probe::read_extended_version_number(kv::probe::Universal_Framework_Section::BootStrapLoader),
            417u);
  clear_requests();
  // The returned number is ignored; the point is that one call sends exactly one request.
  kv::probe::read_extended_version_number(kv::probe::Universal_Framework_Section::BootLoaderPP);
  EXPECT_EQ(new_requests(), (std::vector<Bytes>{{7, 162, 2}}));
}

TEST_F(CommandSetTest, OldFirmwareIgnoringTheExtendedQueryIsStillContactedButAGoneProbeIsNot) {
  open_probe();
  EXPECT_FALSE(kv::probe::detect_extended_probe_firmware());
  EXPECT_TRUE(kv::probe::hs_error_good()) << "the probe answered the check that follows";

  // Two requests are ignored to cover both the extended query and the check that follows it. With
  // only one ignored, the check would be answered and the probe would look like one with old
  // firmware. Detection returns false either way, so hs_error_good() alone tells the two apart.
  device->ignore_requests(2);
  EXPECT_FALSE(kv::probe::detect_extended_probe_firmware());
  EXPECT_FALSE(kv::probe::hs_error_good()) << "a probe that answers nothing is not reported as there";
}

}  // namespace
}  // namespace probetest
