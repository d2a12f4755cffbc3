// -showhardware and -getportlist on the real probeport.so, which finds the
// probes of the emulated USB bus.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "capture_console.h"
#include "kv/gdbserver/hardware_lists.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kvemu/bdm/bdm_probe.h"
#include "kvemu/bdm/bdm_programmer_packets.h"
#include "kvemu/libusb_standin.h"
#include "kvemu/sap/programmer_model.h"
#include "kvemu/sap/usb_programmer.h"

namespace kv::gdbserver {
namespace {

using Lines = std::vector<std::string>;

// Puts one probe and one programmer on the emulated USB bus and captures what the lists print. The
// constructor body runs after all members exist, so the support folder and the library path are
// ready when the library is copied there.
class HardwareLists : public ::testing::Test {
 protected:
  HardwareLists() {
    std::filesystem::copy_file(KV_PROBEPORT_SO, library);
    usb.registry().plug(1, kvemu::bdm::make_bdm_usb_device("Kelvane,USB-TQ-12 (FS),A100,REV C",
                                                           std::make_shared<kvemu::bdm::BdmUsbProbe>(probe)));
    usb.registry().plug(2, kvemu::sap::make_usb_programmer(programmer, "P1"));
  }

  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir support;
  kvemu::LibusbStandin usb{support.path()};
  kvemu::bdm::BdmProbe probe;
  kvemu::sap::ProgrammerModel programmer;
  std::string library = support.file("probeport.so");
  testing::CaptureConsole console;
};

// The order of the entries is left open: the two flags collect over all lines, while each line by
// itself must begin with the interface option and contain a port option. The rfind with position 0
// is a prefix test.
TEST_F(HardwareLists, HardwareEntriesReadLikeTheOptionsThatSelectThem) {
  show_hardware_of(library);
  ASSERT_FALSE(console.lines.empty());
  bool probe_listed = false;
  bool programmer_listed = false;
  for (const std::string& line : console.lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line.rfind("-INTERFACE=", 0), 0u);
    EXPECT_NE(line.find(" -PORT="), std::string::npos);
    probe_listed = probe_listed || line.starts_with("-INTERFACE=USBTETHRA");
    programmer_listed = programmer_listed || line.starts_with("-INTERFACE=HALBERD");
  }
  EXPECT_TRUE(probe_listed);
  EXPECT_TRUE(programmer_listed);
}

// Only the first two lines are fixed, and the size check guards the iterators that step over them.
// The labels in brackets, A100 and P1, come from the descriptions the devices were plugged in
// with.
TEST_F(HardwareLists, PortsAreListedFamilyByFamilyWithTheirLabels) {
  list_ports_of(library);
  ASSERT_GE(console.lines.size(), 2u);
  EXPECT_EQ(Lines(console.lines.begin(), console.lines.begin() + 2),
            (Lines{"USBTethra : USB1 : Tethra Universal (A100)", "HalberdUSB : USB1 : Halberd (P1)"}));
  // The machine's own serial ports follow as the serial programmer's family.
  for (auto line = console.lines.begin() + 2; line != console.lines.end(); ++line)
    EXPECT_EQ(line->rfind("HalberdSerial : ", 0), 0u) << *line;
}

// The folder in this path is never created, so loading must fail. The captured lines are cleared
// between the two calls; otherwise the error of the first would hide that the second prints
// nothing.
TEST_F(HardwareLists, ALibraryThatDoesNotLoadIsReportedOnlyByTheHardwareList) {
  const std::string missing = support.file("missing/probeport.so");
  show_hardware_of(missing);
  EXPECT_EQ(console.lines, Lines{"Error : Unable to load " + missing});
  console.lines.clear();
  list_ports_of(missing);
  EXPECT_TRUE(console.lines.empty());
}

}  // namespace
}  // namespace kv::gdbserver
