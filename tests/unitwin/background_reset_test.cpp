// The reset into active background against the emulated target: which of
// the probe's methods the target answers decides the steps taken and the
// result; the forced background mode points the PC at the reset vector;
// the unload switches the target off only when the options say so.
#include <gtest/gtest.h>

#include "cable_fixture.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/probe_profile.h"
#include "kv/unitwin/revb_cable.h"
#include "kv/unitwin/sync_and_reset.h"
#include "probeport.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;
using kvemu::bdm::ResetResponses;

// open_probe() searches these strings for "(FS)" or "FX" and sets a command offset of 128 when it
// finds either. The first and third match; the reference board matches neither and gets 0. The
// string also decides which power method a case can expect.
constexpr std::string_view kUniversal = "Kelvane,USB-TQ-12 (FS),B100,REV C";
constexpr std::string_view kReferenceBoard = "Kelvane,USB-TQ-12 REF,R100,REV C";
constexpr std::string_view kUniversalFx = "Kelvane,USB-TQ-12 FX,F100,REV A";

// The user switches the target off and on while the probe holds the background line.
class UserAtTheTarget final : public PowerCyclePrompt {
 public:
  // Holds references, so the target and the probe must outlive this object. With cycles false the
  // user confirms the prompt but leaves the power alone.
  UserAtTheTarget(kvemu::bdm::BdmTarget& target, kvemu::bdm::BdmProbe& probe, bool cycles)
      : target_(target), probe_(probe), cycles_(cycles) {}
  std::int32_t ask_power_cycle(std::int32_t kind) override {
    asked_kind = kind;
    if (cycles_) {
      // The level is taken once, before the power goes off, so both switches see the same line. A
      // line the probe has not driven yet counts as not low.
      const bool line_low = probe_.observed().background_line_low.value_or(false);
      target_.switch_power(false, line_low);
      target_.switch_power(true, line_low);
    }
    // The answer is 1 whether or not the power was cycled, so the library has to find out from the
    // target itself if the cycle helped.
    return 1;
  }
  // Keeps the kind of the last prompt. steps_taken() compares it with kTargetNotRespondingPrompt,
  // so a prompt of another kind does not count as user_asked.
  std::int32_t asked_kind = 0;

 private:
  kvemu::bdm::BdmTarget& target_;
  kvemu::bdm::BdmProbe& probe_;
  bool cycles_;
};

// The methods the library tried, as the probe and the target saw them.
struct Steps {
  bool reset_line = false;        // 7, 19
  bool background_write = false;  // 1 to 0x3001
  bool reset_at_speed = false;    // 7, 24
  bool on_board_cycle = false;    // 7, 32 / 7, 33
  bool switched_power = false;    // 7, 34 / 7, 35
  bool user_asked = false;
  // Compares the flags one by one. A case names just the steps it expects, the rest stay false,
  // and so an extra step fails the case as surely as a missing one.
  bool operator==(const Steps&) const = default;
};

// Must stay in the namespace of Steps: gtest finds it by argument-dependent lookup and prints the
// flags when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Steps& s) {
  return out << "{19:" << s.reset_line << " 3001:" << s.background_write << " 24:" << s.reset_at_speed
             << " 32/33:" << s.on_board_cycle << " 34/35:" << s.switched_power << " user:" << s.user_asked
             << "}";
}

class BackgroundResetTest : public CableTest {
 protected:
  void open_probe(std::string_view identification) {
    select_profile(kZunfoProfile);
    const bool universal = identification.find("(FS)") != std::string_view::npos ||
                           identification.find("FX") != std::string_view::npos;
    // The offset has to suit the identification and is set before the port is opened, because the
    // opening already talks to the probe.
    probe.config().command_offset = universal ? 128 : 0;
    probe.attach_target(target);
    device = kvemu::bdm::make_bdm_usb_device(std::string(identification), usb_side);
    standin.registry().plug(1, device);
    // The list may have been built before the plug; dropping it makes the open look for the device
    // again.
    kv::transport::invalidate_port_list();
    ASSERT_TRUE(open_cable_port(21));
    RESET_CABLE();
    // A failing ASSERT leaves this helper but not the test that called it, so the test goes on and
    // may report follow-up failures.
    ASSERT_EQ(HS_ERROR(), handshake_reload());
  }

  // Reads everything recorded since the probe and target objects were last assigned, the opening
  // included. Steps of an earlier case would show up here if the objects were not replaced first.
  Steps steps_taken(const UserAtTheTarget& user) const {
    Steps s;
    s.reset_line = !probe.observed().reset_delays.empty();
    s.reset_at_speed = probe.observed().speed_resets > 0;
    s.on_board_cycle = probe.observed().on_board_power_cycles > 0;
    // The command is the write 0xC0, the address 0x30 0x01 and the data byte 0x01. The whole
    // vector must match, so a write of another value to 0x3001 does not count.
    for (const auto& command : target.commands())
      s.background_write = s.background_write || command == std::vector<std::uint8_t>{0xC0, 0x30, 0x01, 0x01};
    // The size is checked before the bytes are read, and the first packet of the pair is enough to
    // mark the method as tried.
    for (const auto& packet : probe.observed().packets)
      s.switched_power = s.switched_power || (packet.size() == 2 && packet[0] == 7 && packet[1] == 34);
    s.user_asked = user.asked_kind == kTargetNotRespondingPrompt;
    return s;
  }

  kvemu::bdm::BdmTarget target;
  kvemu::bdm::BdmProbe probe;
  // Built from probe, so it must be declared after it: members are initialised in the order of
  // declaration.
  std::shared_ptr<kvemu::bdm::BdmUsbProbe> usb_side = std::make_shared<kvemu::bdm::BdmUsbProbe>(probe);
  std::shared_ptr<kvemu::FramedUsbDevice> device;
};

TEST_F(BackgroundResetTest, EachMethodIsTriedUntilTheTargetAnswersInBackground) {
  struct Case {
    std::string_view name;
    std::string_view probe;
    bool hung;
    ResetResponses responses;
    bool user_cycles;
    bool result;
    Steps steps;
  };
  const ResetResponses all{};
  const ResetResponses no_line{.reset_line = false};
  // The hung flag picks the start. An answering target gets the reset line first (19) and, if that
  // does nothing, the write to 0x3001; a hung one starts with the reset at speed (24). When that
  // fails too, power is next: 32/33 on the reference board, 34/35 on the FX, and the user on the
  // universal probe, which shows no power step of its own.
  const Case cases[] = {
      {"reset line", kUniversal, false, all, false, true, {.reset_line = true}},
      {"background write",
       kUniversal,
       false,
       {.reset_line = false, .background_write = true},
       false,
       true,
       {.reset_line = true, .background_write = true}},
      {"reset at speed", kUniversal, true, all, false, true, {.reset_at_speed = true}},
      {"on-board power cycle",
       kReferenceBoard,
       true,
       no_line,
       false,
       true,
       {.reset_at_speed = true, .on_board_cycle = true}},
      {"switched power",
       kUniversalFx,
       true,
       no_line,
       false,
       true,
       {.reset_at_speed = true, .switched_power = true}},
      {"the user", kUniversal, true, no_line, true, true, {.reset_at_speed = true, .user_asked = true}},
      {"a target that resets into its program",
       kUniversal,
       true,
       {.background_pin = false},
       true,
       false,
       {.reset_at_speed = true, .user_asked = true}},
      {"a target that the reset line sends into its program",
       kUniversal,
       false,
       {.background_pin = false},
       false,
       false,
       {.reset_line = true, .reset_at_speed = true, .user_asked = true}},
      {"a dead target",
       kUniversal,
       true,
       {.reset_line = false, .power_switch = false},
       true,
       false,
       {.reset_at_speed = true, .user_asked = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place, not created anew, because usb_side was built from this same probe object.
    // The assignment also clears the attachment, which open_probe() makes again.
    target = kvemu::bdm::BdmTarget();
    probe = kvemu::bdm::BdmProbe();
    open_probe(c.probe);
    target.reset_responses() = c.responses;
    // The hang is set after open_probe(), so the opening still meets an answering target and just
    // the reset under test sees a hung one.
    target.set_hung(c.hung);
    UserAtTheTarget user(target, probe, c.user_cycles);
    // Declared after user and so destroyed before it; the prompt never outlasts the object that
    // answers it.
    ScopedPowerCyclePrompt prompt(user);
    const int resets_before = target.resets();
    EXPECT_EQ(reset_target_to_background(), c.result);
    EXPECT_EQ(steps_taken(user), c.steps);
    // Asks the target itself, so a result of true without a target in background fails, and so
    // does false with one.
    EXPECT_EQ(target.answers() && target.in_background(), c.result);
    if (c.result) {
      EXPECT_GT(target.resets(), resets_before) << "the target was reset";
    }
    EXPECT_EQ(HS_ERROR(), handshake_reload()) << "no method fails the link";
    // The next round plugs another device into bus 1, so the port is closed and the old device
    // removed first.
    kv::transport::close_port_driver();
    standin.registry().unplug_all();
  }
}

TEST_F(BackgroundResetTest, TheSwitchedPowerComesBackWithTheVoltageCode) {
  // Starts from the current options so that just the voltage changes. They are stored before
  // open_probe(), since the opening already powers the target with the stored code.
  PowerOptions options = power_options();
  options.currentvoltage = kVoltageCode3V;
  store_power_options(options);
  open_probe(kUniversalFx);
  EXPECT_EQ(probe.observed().target_power, kVoltageCode3V) << "the contact powers the target";
  // With no reset line and a hung target, the FX probe has to fall back on switching the power,
  // which is the path that must bring the code back.
  target.reset_responses().reset_line = false;
  target.set_hung(true);
  EXPECT_TRUE(reset_target_to_background());
  EXPECT_TRUE(target.powered());
  EXPECT_EQ(probe.observed().target_power, kVoltageCode3V);
}

TEST_F(BackgroundResetTest, WithoutAHostLinkNobodyIsAskedAndTheResetFails) {
  open_probe(kUniversal);
  target.reset_responses().reset_line = false;
  target.set_hung(true);
  EXPECT_FALSE(reset_target_to_background());
  // No prompt object is installed here. The answer is then 2, not the 1 that UserAtTheTarget
  // gives, and the reset counts it as a failure.
  EXPECT_EQ(ask_power_cycle(kTargetNotRespondingPrompt), 2);
}

TEST_F(BackgroundResetTest, TheForcedBackgroundModeSetsThePcFromTheResetVector) {
  // The vector is stored high byte first: 0x12 at 0xFFFE and 0x34 at 0xFFFF give 0x1234. The PC
  // starts at 0x4444, so a PC that nobody set cannot pass for the vector.
  target.write(0xFFFE, 0x12);
  target.write(0xFFFF, 0x34);
  // A target that keeps its PC through the reset shows whether the library set it.
  target.reset_responses().reset_line = false;
  target.registers().pc = 0x4444;
  select_profile(kZunfoProfile);
  probe.config().command_offset = 128;
  probe.attach_target(target);
  device = kvemu::bdm::make_bdm_usb_device(std::string(kUniversal), usb_side);
  standin.registry().plug(1, device);
  kv::transport::invalidate_port_list();
  ASSERT_TRUE(open_cable_port(21));
  EXPECT_EQ(force_background_mode(), 1);
  EXPECT_EQ(target.registers().pc, 0x1234);
  EXPECT_TRUE(target.in_background());
  EXPECT_EQ(check_cable_error(), 0);
}

TEST_F(BackgroundResetTest, TheUnloadSwitchesTheTargetOffOnlyWhenTheOptionsSay) {
  for (const bool off_on_exit : {false, true}) {
    SCOPED_TRACE(off_on_exit);
    target = kvemu::bdm::BdmTarget();
    probe = kvemu::bdm::BdmProbe();
    open_probe(kUniversalFx);
    // Stored in both rounds, because the options are not part of the objects replaced above. The
    // target is already powered by the opening, so the unload has something to switch off.
    PowerOptions options = power_options();
    options.poweroffonexit = off_on_exit;
    store_power_options(options);
    power_off_on_exit();
    EXPECT_EQ(target.powered(), !off_on_exit);
    // The probe's view must agree with the target's: a power output that is off holds no voltage
    // code at all.
    EXPECT_EQ(probe.observed().target_power.has_value(), !off_on_exit);
    kv::transport::close_port_driver();
    standin.registry().unplug_all();
  }
}

}  // namespace
}  // namespace unitwintest
