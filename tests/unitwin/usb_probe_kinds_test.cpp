// The USB probe enumeration: the kinds of the maker's hardware by model
// item and probe profile, and the run over the emulated bus with its log.
#include <gtest/gtest.h>

#include "cable_fixture.h"
#include "kv/testing/capture_log.h"
#include "kv/transport/port_table.h"
#include "kv/unitwin/port_enumeration.h"
#include "kv/unitwin/probe_profile.h"
#include "kv/unitwin/usb_probe_kinds.h"
#include "kv/usb/usb_enumeration.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;
using kv::usb::UsbDeviceKind;

// Checks how an identity text and a probe profile together select a device kind, then runs the
// whole enumeration over emulated buses. Classification is tested on its own first, with no device
// plugged. The later tests plug devices, call enumerate_all_port_types and read the result from
// three places: the device tables, the log lines and the port table. The short names here keep the
// case table readable.
constexpr UsbDeviceKind kTethra = UsbDeviceKind::tethra;
constexpr UsbDeviceKind kHalberd = UsbDeviceKind::halberd;
constexpr UsbDeviceKind kQuiver = UsbDeviceKind::quiver;
constexpr UsbDeviceKind kLumet = UsbDeviceKind::lumet;
constexpr UsbDeviceKind kNone = UsbDeviceKind::unknown;

TEST(UsbProbeKinds, TheFirstRuleThatAppliesDecidesUnderEachProfile) {
  struct Case {
    std::uint32_t profile;
    const char* identity;
    UsbDeviceKind kind;
    const char* label;
  };
  // The model is the second comma-separated item, with outer blanks trimmed and empty items
  // skipped, so ",,Kelvane,,14,P1" yields 14. Numbers match as text: 13 is a Halberd but 013 is
  // nothing. The profile matters too: item 0 is a Halberd under kZunfoProfile and unknown under
  // kArmProfile, and item 12 is the reverse. "USB-TQ-12 (FS)" is a plain :TETHRA: where the plain
  // rule is admitted, and :FSTETHRA: under kArmProfile, which does not admit it.
  const Case cases[] = {
      {kZunfoProfile, "Kelvane,USB-TQ-12,A1,REV C", kTethra, ":TETHRA:"},
      {kZunfoProfile, "Kelvane, USB-TQ-12 REF ,A1", kTethra, ":TETHRA:"},
      {kTvxProfile, "Kelvane,USB-TQ-TVX,A1", kTethra, ":TETHRA:"},
      {kArmProfile, "Kelvane,USB-TQ-ARM,A1,REV C", kNone, ""},
      {kArmProfile, "Kelvane,USB-TQ-ARM XKP Rev B,A1", kTethra, ":TETHRA XKP:"},
      {kPikraProfile, "Kelvane,USB-TQ-12 Rev B,A1", kNone, ""},
      {kPikraProfile, "Kelvane,USB-TQ-12 Rev B (FS),A1", kTethra, ":FSTETHRA:"},
      {kZunfoProfile, "Kelvane,USB-TQ-12 (FS),A1", kTethra, ":TETHRA:"},
      {kArmProfile, "Kelvane,USB-TQ-12 (FS),A1", kTethra, ":FSTETHRA:"},
      {kDscProfile, "Kelvane,PROBE FX,A1", kTethra, ""},
      {kArmProfile, "Kelvane,12,P1", kHalberd, ":HALBERDTORVEX:"},
      {kArmProfile, "Kelvane,15,P1", kHalberd, ":HALBERDTORVEX:"},
      {kZunfoProfile, "Kelvane,12,P1", kNone, ""},
      {kZunfoProfile, "Kelvane,0,P1", kHalberd, ":HALBERDTORVEX:"},
      {kArmProfile, "Kelvane,0,P1", kNone, ""},
      {kArmProfile, "Kelvane,1,P1", kHalberd, ":HALBERDTORVEX:"},
      {kArmProfile, "Kelvane,10,P1", kNone, ""},
      {kArmProfile, "Kelvane,11,P1", kNone, ""},
      {kZunfoProfile, "Kelvane, 13 ,P1", kHalberd, ":HALBERDTORVEX:"},
      {kTvxProfile, ",,Kelvane,,14,P1", kHalberd, ":HALBERDTORVEX:"},
      {kZunfoProfile, "Kelvane,013,P1", kNone, ""},
      {kZunfoProfile, "Kelvane,2,Q1", kQuiver, ":QUIVER:"},
      {kZunfoProfile, "Kelvane,31,L1", kLumet, ":lumet:"},
      {kZunfoProfile, "Kelvane,22,X1", kNone, ""},
      {kZunfoProfile, "Kelvane", kNone, ""},
  };
  for (const Case& c : cases) {
    // The result is dereferenced unchecked, so each code in the table must be one that
    // profile_of_code knows.
    const ProbeProfile profile = *profile_of_code(c.profile);
    // A profile without a marker of its own falls back to the start marker.
    const std::string_view xkp = profile.xkp_marker.value_or(kStartXkpMarker);
    const kv::usb::UsbClassification found = classify_usb_identity(c.identity, profile, xkp);
    EXPECT_EQ(found.kind, c.kind) << c.profile << " " << c.identity;
    // Labels are C strings and need a comparison by content. An empty label does not imply an
    // unknown kind: "PROBE FX" is a Tethra without one.
    EXPECT_STREQ(found.label, c.label) << c.profile << " " << c.identity;
  }
}

TEST(UsbProbeKinds, OnlyTheProfilesOfThePlainProbeNamesAdmitThePlainProbeRule) {
  // Walks the codes as consecutive numbers, both ends included, so a profile added between them is
  // tested here as admitting the rule unless it is excluded below.
  for (std::uint32_t code = kZunfoProfile; code <= kTvxV1Profile; ++code) {
    const bool admitted = code != kArmProfile && code != kPpcNexusProfile && code != kDscProfile;
    EXPECT_EQ(admits_plain_probe_rule(*profile_of_code(code)), admitted) << code;
  }
  EXPECT_TRUE(admits_plain_probe_rule(ProbeProfile{})) << "the start values";
}

TEST_F(CableTest, AnEnumerationListsTheDevicesBySerialClassifiesThemAndTotalsTheKinds) {
  // B7 is plugged before A1 on the same bus, so finding A1 first in the table shows that the order
  // comes from sorting.
  plug_usb_device(1, "Kelvane,USB-TQ-12,B7,REV C");
  plug_usb_device(1, "Kelvane,USB-TQ-12,A1,REV C");
  plug_usb_device(2, "Kelvane,0,P9,Rev C");
  plug_usb_device(2, "Kelvane,22,X5");
  kv::testing::CapturingLogSink log;
  enumerate_all_port_types();

  const kv::usb::UsbDeviceTableSet& all = kv::usb::usb_device_tables().all;
  ASSERT_EQ(all.count, 4);
  // Table entries start at index 1.
  EXPECT_EQ(all.names[1], "A1");
  EXPECT_EQ(all.names[2], "B7");
  // The serial is taken from the table, so the expected lines follow whatever the enumeration
  // stored there.
  const std::string first = "1 : A1  ,  Kelvane,USB-TQ-12,A1,REV C  ,  " + all.serials[1].str();
  const std::string tethra = "KV1:TETHRA:A1:" + all.serials[1].str() + ":'Kelvane,USB-TQ-12,A1,REV C'";
  for (const std::string& line :
       {std::string("INTERNAL_WDUSB_NUMDEVICES = 4 : "), first, tethra,
        std::string("TOTAL USB Devices Enumerated = 4"), std::string("TOTAL USB Halberd = 1"),
        std::string("TOTAL USB Quiver = 0"), std::string("TOTAL USB Tethra = 2"),
        std::string("TOTAL USB Lumet = 0"), std::string("TOTAL UNKNOWN = 1")})
    EXPECT_TRUE(logged(log.lines(), line)) << line;
  // Class 3 counts the two Tethra probes and class 5 the one Halberd; the device with item 22
  // appears only in the unknown total.
  EXPECT_EQ(port_class_count(3), 2);
  EXPECT_EQ(port_class_count(5), 1);
  EXPECT_TRUE(kv::transport::port_present(101));
  EXPECT_FALSE(kv::transport::port_present(102));
}

TEST_F(CableTest, WithoutUsbDevicesTheEnumerationLogsZeroEverywhere) {
  kv::testing::CapturingLogSink log;
  enumerate_all_port_types();
  EXPECT_TRUE(logged(log.lines(), "INTERNAL_WDUSB_NUMDEVICES = 0 : "));
  EXPECT_TRUE(logged(log.lines(), "TOTAL UNKNOWN = 0"));
  // The four class counts must be zero as well, not just the totals in the log.
  for (std::uint32_t c : {3u, 5u, 7u, 9u}) EXPECT_EQ(port_class_count(c), 0) << c;
}

}  // namespace
}  // namespace unitwintest
