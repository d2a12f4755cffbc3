// Classification by model word, and the re-enumeration into the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kv/testing/capture_log.h"
#include "kv/usb/usb_enumeration.h"
#include "kv/usb/wdusb_decl.h"
#include "usb_fixture.h"

namespace kvtest {
namespace {

using namespace kv::usb;
using Kind = UsbDeviceKind;

// Checks the kind derived from a description text, then how enumerate_usb_probes rebuilds the
// tables from what is plugged in. Devices are plugged into the emulated registry, one enumeration
// sorts them by name into a common table and one table per kind, and the counts and log lines must
// agree with that. The last tests enumerate while devices are open: those still present keep their
// handles and the current selection, and one that was unplugged is closed and forgotten.
TEST(UsbClassification, TheModelWordDecidesTheKind) {
  // Tethra names match by prefix and by case: USB-TH-ARM-MINI passes, while usb-th-arm and the
  // shorter USB-TH-AR do not. Halberd and Quiver numbers must match whole, so 16 counts but 17
  // does not, and 21 is not taken for a 2. Lumet needs only a leading 3, as in 3x-anything.
  struct Case {
    const char* description;
    Kind kind;
    const char* label;
  } cases[] = {
      {"Kelvane,USB-TH-ARM,AB12,REV C", Kind::tethra, ":TETHRA:"},
      {"Kelvane, USB-TH-ARM-MINI ,AB12", Kind::tethra, ":TETHRA:"},
      {"Kelvane,usb-th-arm,AB12", Kind::unknown, ""},
      {"Kelvane,USB-TH-AR,AB12", Kind::unknown, ""},
      {"Kelvane,TETHRA QRV,Q1", Kind::tethra, ":TETHRA QRV:"},
      {"Kelvane,UNIVERSAL (FS),U1", Kind::tethra, ":FSTETHRA:"},
      {"Kelvane,FX3,X1", Kind::tethra, ""},
      {"Kelvane,1,H1", Kind::halberd, ":HALBERDTORVEX:"},
      {"Kelvane, 13 ,H1", Kind::halberd, ":HALBERDTORVEX:"},
      {"Kelvane,12,H1", Kind::halberd, ":HALBERDTORVEX:"},
      {"Kelvane,16,H1", Kind::halberd, ":HALBERDTORVEX:"},
      {"Kelvane,10,H1", Kind::unknown, ""},
      {"Kelvane,17,H1", Kind::unknown, ""},
      {"Kelvane,2,W1", Kind::quiver, ":QUIVER:"},
      {"Kelvane,21,W1", Kind::unknown, ""},
      {"Kelvane,3,L1", Kind::lumet, ":lumet:"},
      {"Kelvane,3x-anything,L1", Kind::lumet, ":lumet:"},
      {"Kelvane", Kind::unknown, ""},
      {"", Kind::unknown, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    const UsbClassification found = classify_usb_device(c.description);
    EXPECT_EQ(found.kind, c.kind);
    // Compares the text of the labels; FX3 shows that a known kind may have an empty one.
    EXPECT_STREQ(found.label, c.label);
  }
}

class UsbEnumeration : public UsbTest {
 protected:
  static std::vector<std::string> names(const UsbDeviceTableSet& set) {
    std::vector<std::string> result;
    // Entries run from 1 to count inclusive, so index 0 is skipped and an empty set yields an
    // empty list.
    for (std::int32_t i = 1; i <= set.count; ++i) result.push_back(set.names[i].str());
    return result;
  }
};

TEST_F(UsbEnumeration, DevicesAreSortedByNameAndSortedIntoKinds) {
  // The plugging order differs from the name order, so the sorted result cannot come about by
  // chance.
  plug(device_config(0x10, 0x100, "Kelvane,USB-TH-ARM,P2,REV C"));
  plug(device_config(0x03, 0x100, "Kelvane,12,B7"));
  plug(device_config(0x85, 0x100, "Kelvane,2,Q4"));
  plug(device_config(0x10, 0x100, "Kelvane,USB-TH-ARM,P1,REV C"));
  plug(device_config(0x40, 0x100, "Kelvane,3A,L9"));
  plug(device_config(0x41, 0x100, "Kelvane,10,Z0"));
  kv::testing::CapturingLogSink log;
  enumerate_usb_probes();

  const UsbDeviceTables& t = usb_device_tables();
  EXPECT_EQ(names(t.all), (std::vector<std::string>{"B7", "L9", "P1", "P2", "Q4", "Z0"}));
  // Index 3 of the common table is P1, after B7 and L9.
  EXPECT_EQ(t.all.descriptions[3].str(), "Kelvane,USB-TH-ARM,P1,REV C");
  EXPECT_EQ(names(t.tethra), (std::vector<std::string>{"P1", "P2"}));
  EXPECT_EQ(names(t.halberd), (std::vector<std::string>{"B7"}));
  EXPECT_EQ(names(t.quiver), (std::vector<std::string>{"Q4"}));
  EXPECT_EQ(names(t.lumet), (std::vector<std::string>{"L9"}));
  // Each kind has its own numbering: P2 is entry 2 here but entry 4 in the common table.
  EXPECT_EQ(t.tethra.serials[2].str(), "P2");
  // The total includes Z0, whose item 10 fits no kind: 2 + 1 + 1 + 1 known devices and one
  // unknown.
  EXPECT_EQ(usb_device_count(), 6);
  EXPECT_EQ(tethra_usb_device_count(), 2);
  EXPECT_EQ(halberd_usb_device_count(), 1);
  EXPECT_EQ(quiver_usb_device_count(), 1);
  EXPECT_EQ(lumet_usb_device_count(), 1);

  EXPECT_TRUE(log.contains("DUV:INTERNAL_WDUSB_NUMDEVICES = 6 : "));
  EXPECT_TRUE(log.contains("DUV:3 : P1  ,  Kelvane,USB-TH-ARM,P1,REV C  ,  P1"));
  // The number after the prefix is the place in the common table, so P1 logs as 3 though it is the
  // first Tethra. Quiver and Lumet lines start with WD where the others have KV.
  EXPECT_TRUE(log.contains("DUV:KV3:TETHRA:P1:P1:'Kelvane,USB-TH-ARM,P1,REV C'"));
  EXPECT_TRUE(log.contains("DUV:KV1:HALBERDTORVEX:B7:B7:'Kelvane,12,B7'"));
  EXPECT_TRUE(log.contains("DUV:WD5:QUIVER:Q4:Q4:'Kelvane,2,Q4'"));
  EXPECT_TRUE(log.contains("DUV:WD2:lumet:L9:L9:'Kelvane,3A,L9'"));
  EXPECT_TRUE(log.contains("DUV:TOTAL UNKNOWN = 1"));
}

TEST_F(UsbEnumeration, NothingSeenGivesZeroEverywhere) {
  kv::testing::CapturingLogSink log;
  enumerate_usb_probes();
  EXPECT_EQ(usb_device_count(), 0);
  // The counts cannot offset each other unless one is negative, so a zero sum stands for four
  // zeros.
  EXPECT_EQ(tethra_usb_device_count() + halberd_usb_device_count() + quiver_usb_device_count() +
                lumet_usb_device_count(),
            0);
  const std::vector<std::string> expected = {"DUV:INTERNAL_WDUSB_NUMDEVICES = 0 : ",
                                             "DUV:TOTAL USB Devices Enumerated = 0",
                                             "DUV:TOTAL USB Halberd = 0",
                                             "DUV:TOTAL USB Quiver = 0",
                                             "DUV:TOTAL USB Tethra = 0",
                                             "DUV:TOTAL USB Lumet = 0",
                                             "DUV:TOTAL UNKNOWN = 0"};
  // Keeps only the summary lines; comparing the whole list then also checks their order and that
  // none is repeated.
  std::vector<std::string> tail;
  for (const std::string& line : log.lines())
    if (line.starts_with("DUV:INTERNAL_WDUSB") || line.starts_with("DUV:TOTAL")) tail.push_back(line);
  EXPECT_EQ(tail, expected);
}

TEST_F(UsbEnumeration, OpenDevicesStayOpenAndTheCurrentOneStaysCurrent) {
  plug_probe("P1");
  plug_probe("P2");
  plug_probe("P3");
  // P3 is opened before P1, and the last one opened becomes current, which is why P1 is expected
  // below.
  ASSERT_TRUE(open_usb_devices(kvOpenUsbDeviceOpenOption::kvCloseExistingUsbConnections, {"P3", "P1"}));
  ASSERT_EQ(get_current_usb_device_serial().str(), "P1");
  enumerate_usb_probes();
  EXPECT_EQ(usb_device_list().count, 2);
  EXPECT_EQ(get_current_usb_device_serial().str(), "P1");
  // All three probes are listed, including the two that were already open during the walk.
  EXPECT_EQ(tethra_usb_device_count(), 3);
  // Two handles remain, so the enumeration has left none open on P2.
  EXPECT_EQ(standin.registry().open_handle_count(), 2u);
  const std::vector<std::string> held = slot_texts();
  EXPECT_EQ(std::count_if(held.begin(), held.end(), [](const std::string& s) { return !s.empty(); }), 2)
      << "one slot for each open device";
}

TEST_F(UsbEnumeration, AnUnpluggedDeviceIsNoLongerListedNorWanted) {
  plug_probe("P1");
  plug_probe("P2");
  ASSERT_TRUE(open_usb_device_by_serial(kvOpenUsbDeviceOpenOption::kvCloseExistingUsbConnections, "P2"));
  // A first run with both probes present gives the state that the unplugging must change.
  enumerate_usb_probes();
  EXPECT_EQ(tethra_usb_device_count(), 2);

  // Index 1 is the second probe plugged, P2, which is the one held open.
  standin.registry().unplug(plugged_ids[1]);
  enumerate_usb_probes();
  EXPECT_EQ(names(usb_device_tables().tethra), (std::vector<std::string>{"P1"}));
  // The lost device leaves the open list, the current selection and the list of wanted serials
  // together; a leftover in one of them would still refer to a device that is gone.
  EXPECT_EQ(usb_device_list().count, 0);
  EXPECT_TRUE(get_current_usb_device_serial().empty());
  EXPECT_TRUE(open_usb_serials().empty());
  EXPECT_EQ(standin.registry().open_handle_count(), 0u);
  // The handle must be closed exactly once: none stays open, and no call was made with a handle
  // that is no longer valid.
  EXPECT_EQ(standin.registry().bad_handle_count(), 0u);
}

}  // namespace
}  // namespace kvtest
