// Port texts: the USB probe text's rewrites, and the long and short texts
// of every class read from the port table the enumeration built.
#include <gtest/gtest.h>

#include "cable_fixture.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unitwin/port_descriptions.h"
#include "kv/unitwin/port_enumeration.h"
#include "kv/unitwin/probe_profile.h"
#include "kv/usb/usb_enumeration.h"
#include "kvemu/sap/usb_programmer.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;

// The second argument is the marker that the ARM rewrite looks for.
TEST(UsbProbeText, EachRewriteWorksOnTheResultOfTheOneBefore) {
  struct Case {
    const char* text;
    const char* rewritten;
  };
  // The order shows in the XKP rows: "USB-TQ-ARM XKP" becomes "Tethra ARM" and loses the marker,
  // while a bare "XKP" keeps it and gains "Tethra ARM" in front. The star for DEMO goes to the
  // very end, after the serial, even where the word itself has been replaced.
  const Case cases[] = {
      {"USB1 : USB-TQ-12 REF : PROBE (S1)", "USB1 : PROBE (S1)"},
      {"USB1 : USB-TQ-12 : PROBE (S1)", "USB1 : PROBE (S1)"},
      {"USB2 : DEMO board (S2)", "USB2 : DEMO board (S2) *"},
      {"USB1 : USB-TQ-ARM XKP Rev C (S1)", "USB1 : Tethra ARM Rev C (S1)"},
      {"USB1 : XKP probe (S1)", "USB1 : Tethra ARM XKP probe (S1)"},
      {"USB1 : USB-TQ-12 (FS) (B100)", "USB1 : Tethra Universal (B100)"},
      {"USB3 : USB-TQ-FX REV A (S3)", "USB3 : Tethra Universal FX REV A (S3)"},
      {"USB1 : USB-TQ-12 : DEMO (FS) (S1)", "USB1 : Tethra Universal (S1) *"},
      {"USB4 : PLAIN (S4) [Currently Open]", "USB4 : PLAIN (S4) [Currently Open]"},
  };
  for (const Case& c : cases) EXPECT_EQ(rewrite_usb_probe_text(c.text, "XKP"), c.rewritten) << c.text;
  // With the start marker the same XKP text passes through unchanged, so that rewrite depends on
  // the marker handed in.
  EXPECT_EQ(rewrite_usb_probe_text("USB1 : XKP probe (S1)", kStartXkpMarker), "USB1 : XKP probe (S1)");
}

// Under the ARM profile: a parallel port and a card, two USB probes, one
// of each USB programmer kind; no network device answers.
class PortTextsTest : public CableTest {
 protected:
  // Everything is plugged before select_profile, because the enumeration it brings about fills the
  // table the tests read.
  void SetUp() override {
    kv::transport::set_detected_parallel_port(1, 0x378);
    // Port 11 is the first card: class 2 counts from 10, as class 3 counts from 20.
    kv::transport::set_detected_parallel_port(11, 0xD000);
    plug_usb_device(1, "Kelvane,USB-TQ-12 (FS),A1,REV C");
    plug_usb_device(1, "Kelvane,USB-TQ-ARM XKP REV A,B2,[Open]");
    standin.registry().plug(2, kvemu::sap::make_usb_programmer(programmer, "P1"));
    plug_usb_device(2, "Kelvane,2,Q1,Rev A");
    plug_usb_device(2, "Kelvane,31,L1,Rev A");
    select_profile(kArmProfile);
  }
  kvemu::sap::ProgrammerModel programmer;
};

TEST_F(PortTextsTest, EveryClassDescribesItsPortsLongAndShort) {
  // The expected probe texts are built from the serials the transport reports, while the
  // programmers' serials are written out in the table.
  const std::string probe_a = kv::transport::get_usb_probe_serial(1).str();
  const std::string probe_b = kv::transport::get_usb_probe_serial(2).str();
  struct Case {
    std::uint32_t port_class;
    std::uint32_t index;
    std::string long_text;
    std::string short_text;
  };
  // An undetected port still has a long text, but its short text is empty. Invalid indexes are
  // named by the resulting port number: class 3 adds 20, so index 25 reads Port45 and index 0
  // reads Port20. Class 4 with index 66 comes out as Port0, so the number wraps. Classes 0 and 10
  // do not exist and give empty texts.
  const Case cases[] = {
      {1, 1, "LPT1 : Parallel Port 1 (Address 0378)", "0378"},
      {1, 2, "LPT2 : Parallel Port 2 (Not Detected)", ""},
      {2, 1, "PCI1 : BDM Skerrit Card 1 (Address 0000D000)", "0000D000"},
      {2, 9, "PCI9 : BDM Skerrit Card 9 (Not Detected)", ""},
      {3, 1, "USB1 : Tethra Universal (" + probe_a + ")", probe_a},
      {3, 2, "USB2 : Tethra ARM REV A (" + probe_b + ") [Currently Open]", probe_b},
      {3, 3, "USB3 : Not Detected.", ""},
      {4, 1, "ttyS0 : Serial Port 1", "COM1"},
      {4, 39, "ttyS38 : Serial Port 39", "COM39"},
      {5, 1, "USB1 : Halberd (P1)", "P1"},
      {5, 2, "USB2 : Not Detected.", ""},
      {6, 1, "Ethernet Device : Not Detected.", ""},
      {7, 1, "USB1 : Quiver (Q1)", "Q1"},
      {8, 39, "Ethernet Device : Not Detected.", ""},
      {9, 1, "USB1 : Lumet (L1)", "L1"},
      {4, 66, "Port0 is Invalid.", ""},
      {1, 240, "Port240 is Invalid.", ""},
      {3, 25, "Port45 is Invalid.", ""},
      {3, 0, "Port20 is Invalid.", ""},
      {0, 1, "", ""},
      {10, 1, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe_class_port(c.port_class, c.index), c.long_text) << c.port_class << "," << c.index;
    EXPECT_EQ(describe_class_port_short(c.port_class, c.index), c.short_text)
        << c.port_class << "," << c.index;
  }
}

TEST_F(PortTextsTest, TheCountsComeFromTheEnumerationAndTheSerialClassIsFixedAtFour) {
  // Indexed by class, with the nonexistent classes 0 and 10 at the ends expecting 0. The serial
  // entry is 4 even though texts exist up to serial port 39, so the count does not limit what can
  // be described.
  const std::int32_t expected[] = {0, 1, 1, 2, 4, 1, 0, 1, 0, 1, 0};
  for (std::uint32_t c = 0; c <= 10; ++c) EXPECT_EQ(port_class_count(c), expected[c]) << c;
}

TEST_F(CableTest, NumbersOfNoClassAreInvalidPorts) {
  // These numbers lie outside the classes. 20, for example, is the base that class 3 counts from,
  // so its first port is 21 and 20 itself belongs to nothing.
  for (std::int32_t port : {0, 10, 20, 40, 100, 120, 160, 180, 190, 230, 255}) {
    EXPECT_EQ(describe_port(port), "Port" + std::to_string(port) + " is Invalid.") << port;
    EXPECT_EQ(describe_port_short(port), "") << port;
  }
}

}  // namespace
}  // namespace unitwintest
