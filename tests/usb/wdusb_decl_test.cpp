// The list of open devices: open options, the current device, the wanted
// serials, probe slots and the list limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kv/shared_probe_registry.h"
#include "kv/usb/libusb_binding.h"
#include "kv/usb/usb_device_access.h"
#include "kv/usb/wdusb_decl.h"
#include "usb_fixture.h"

namespace kvtest {
namespace {

using namespace kv::usb;
using Option = kvOpenUsbDeviceOpenOption;

// Entries run from 1 to count; index 0 is not part of the list.
std::vector<std::string> list_serials(const wdusbDeviceObjectArray& list) {
  std::vector<std::string> serials;
  for (std::int32_t i = 1; i <= list.count; ++i) serials.push_back(list.entries[i].serial.str());
  return serials;
}

// The two iterators come from separate calls, so this relies on open_usb_serials() returning a
// reference to one lasting container.
std::vector<std::string> wanted() { return {open_usb_serials().begin(), open_usb_serials().end()}; }

// Name and serial start out equal, so a later change of the name alone shows that an entry was
// overwritten.
wdusbDeviceObject record(const std::string& serial) {
  wdusbDeviceObject r;
  r.serial = serial;
  r.name = serial;
  return r;
}

// Adding returns the entry's position, or 0 when a new serial no longer fits. A serial already in
// the list replaces its entry, which works even while the list is full, as it is when "s7" is
// updated.
TEST(UsbDeviceListOperations, AddFindAndAppendKeepToTheLimit) {
  wdusbDeviceObjectArray list;
  EXPECT_EQ(find_usb_device_by_serial("A", list), 0);
  for (int i = 1; i <= kMaxUsbDevices; ++i)
    EXPECT_EQ(add_usb_device_to_list(list, record("S" + std::to_string(i))), i);
  EXPECT_EQ(list.count, 19);
  EXPECT_EQ(add_usb_device_to_list(list, record("S20")), 0) << "full";
  EXPECT_EQ(list.count, 19);
  EXPECT_EQ(find_usb_device_by_serial("s19", list), 19) << "case is ignored";

  wdusbDeviceObject update = record("s7");
  update.name = "updated";
  EXPECT_EQ(add_usb_device_to_list(list, update), 7) << "same serial: overwritten in place";
  EXPECT_EQ(list.entries[7].name.str(), "updated");

  wdusbDeviceObjectArray source;
  for (const char* serial : {"X1", "X2", "X3"}) add_usb_device_to_list(source, record(serial));
  source.current = 2;
  wdusbDeviceObjectArray destination;
  add_usb_device_to_list(destination, record("D1"));
  // The source's current index is shifted by the entries already there: one entry plus current 2
  // gives 3.
  append_usb_device_list(destination, source);
  EXPECT_EQ(list_serials(destination), (std::vector<std::string>{"D1", "X1", "X2", "X3"}));
  EXPECT_EQ(destination.current, 3);

  wdusbDeviceObjectArray almost_full;
  for (int i = 1; i <= 18; ++i) add_usb_device_to_list(almost_full, record("F" + std::to_string(i)));
  // One place is free, so X1 goes in as entry 19 and X2 and X3 are dropped. X2 was the current
  // one, so no entry is current afterwards.
  append_usb_device_list(almost_full, source);
  EXPECT_EQ(almost_full.count, 19);
  EXPECT_EQ(almost_full.entries[19].serial.str(), "X1");
  EXPECT_EQ(almost_full.current, 0) << "the source's current entry did not fit";
}

TEST(UsbDeviceListOperations, UnknownDeviceRecordAndKnownReleases) {
  wdusbDeviceObject r;
  // These two are filled in beforehand to show that the init call clears them and does not just
  // leave defaults alone.
  r.ip_address = "1.2.3.4";
  r.stale_replies_drained = true;
  // The handle is a bare number that is only turned into text here, padded with zeros to 16 hex
  // digits.
  init_unknown_device_record(r, reinterpret_cast<LibusbDeviceHandle*>(std::uintptr_t{0xABCDEF12}));
  EXPECT_EQ(r.name.str(), "00000000ABCDEF12");
  EXPECT_EQ(r.serial.str(), "00000000ABCDEF12");
  EXPECT_EQ(r.description.str(), "Kelvane,UNKNOWN,00000000ABCDEF12,,,,,");
  EXPECT_EQ(r.vendor_id, 255);
  EXPECT_EQ(r.product_id, 255);
  EXPECT_EQ(r.interface_number, 255u);
  EXPECT_EQ(r.driver, last_driver_used_type::LDU_none);
  EXPECT_TRUE(r.ip_address.empty());
  EXPECT_FALSE(r.stale_replies_drained);

  // Known releases lie between 2320 and 2361: 0x0915 is 2325 and inside, while 0x0200 is 512 and
  // outside.
  for (std::uint16_t v : {2320, 2361, 0x0915}) EXPECT_TRUE(usb_is_known_release(v)) << v;
  for (std::uint16_t v : {0, 2319, 2362, 0x0200}) EXPECT_FALSE(usb_is_known_release(v)) << v;
}

// With the close option the list holds just the newly named devices; with the keep option the new
// one is appended and becomes current. The list shows the serial as the device gives it, so asking
// for "a1" yields "A1".
TEST_F(UsbTest, CloseOptionReplacesAndKeepOptionAddsDevices) {
  for (const char* serial : {"A1", "B2", "C3", "D4"}) plug_probe(serial);

  EXPECT_TRUE(open_usb_devices(Option::kvCloseExistingUsbConnections, {"a1", "B2"}));
  EXPECT_EQ(list_serials(usb_device_list()), (std::vector<std::string>{"A1", "B2"}));
  EXPECT_EQ(get_current_usb_device_serial().str(), "B2");

  EXPECT_TRUE(open_usb_device_by_serial(Option::kvKeepExistingUsbConnectionsOpen, "C3"));
  EXPECT_EQ(list_serials(usb_device_list()), (std::vector<std::string>{"A1", "B2", "C3"}));
  EXPECT_EQ(get_current_usb_device_serial().str(), "C3");
  EXPECT_EQ(current_usb_device_driver(), last_driver_used_type::LDU_libusb);

  EXPECT_TRUE(open_usb_device_by_serial(Option::kvCloseExistingUsbConnections, "D4"));
  EXPECT_EQ(list_serials(usb_device_list()), (std::vector<std::string>{"D4"}));
  EXPECT_EQ(wanted(), (std::vector<std::string>{"D4"}));
  EXPECT_EQ(standin.registry().open_handle_count(), 1u);
}

// One missing serial makes the call fail, but the devices that were found stay open and only
// "GONE" is dropped from the wanted serials. Which device is current follows the order of the
// request: A1 is named last, although B2 was plugged in after it.
TEST_F(UsbTest, ASerialThatDoesNotOpenIsNoLongerWanted) {
  plug_probe("A1");
  plug_probe("B2");
  EXPECT_FALSE(open_usb_devices(Option::kvCloseExistingUsbConnections, {"B2", "GONE", "A1"}));
  EXPECT_EQ(get_current_usb_device_serial().str(), "A1") << "the last one found is current";
  EXPECT_EQ(wanted(), (std::vector<std::string>{"A1", "B2"}));

  EXPECT_FALSE(open_usb_device_by_serial(Option::kvCloseExistingUsbConnections, "GONE"));
  EXPECT_TRUE(wanted().empty());
  EXPECT_EQ(current_usb_device_driver(), last_driver_used_type::LDU_none);
}

// Once the devices are closed, reads and writes are refused before a transfer is tried, so the
// status stays 0 instead of showing a failed transfer. Selecting A1 fails too: it is still a
// wanted serial, but it is no longer in the list of open devices.
TEST_F(UsbTest, WithoutACurrentDeviceNothingIsTransferred) {
  plug_probe("A1");
  ASSERT_TRUE(open_usb_device_by_serial(Option::kvCloseExistingUsbConnections, "A1"));
  const std::uint8_t command[2] = {0x07, 0x01};
  EXPECT_TRUE(usb_write(command, sizeof command));

  close_usb_devices();
  EXPECT_EQ(current_usb_device_driver(), last_driver_used_type::LDU_none);
  EXPECT_TRUE(get_current_usb_device_serial().empty());
  EXPECT_EQ(current_usb_device_record(), nullptr);
  EXPECT_FALSE(usb_write(command, sizeof command));
  std::vector<std::uint8_t> buffer(16);
  std::size_t received = 7;
  EXPECT_FALSE(usb_read(buffer, received, 10));
  EXPECT_FALSE(usb_read_current_block(buffer.data(), 4, 10));
  EXPECT_EQ(usb_last_status(), 0);
  EXPECT_EQ(standin.registry().open_handle_count(), 0u);
  EXPECT_EQ(wanted(), (std::vector<std::string>{"A1"})) << "closing keeps the wanted serials";
  EXPECT_FALSE(select_usb_device("A1"));
}

// Each opened device puts its identification text into one of the four slots, and closing has to
// empty all of them, not just the slot of the current device.
TEST_F(UsbTest, EveryClaimedProbeSlotIsReleasedOnClose) {
  for (const char* serial : {"A1", "B2", "C3"}) plug_probe(serial);
  ASSERT_TRUE(open_usb_devices(Option::kvCloseExistingUsbConnections, {"A1", "B2", "C3"}));
  const std::vector<std::string> held = {"Kelvane,USB-TH-ARM,A1,REV C", "Kelvane,USB-TH-ARM,B2,REV C",
                                         "Kelvane,USB-TH-ARM,C3,REV C", ""};
  EXPECT_EQ(slot_texts(), held);
  // A1 is not the current device at this point, so this is a real change of selection that could
  // have claimed a second slot.
  ASSERT_TRUE(select_usb_device("A1"));
  EXPECT_EQ(slot_texts(), held) << "a device holds one slot however often it is selected";
  EXPECT_EQ(get_current_usb_device_serial().str(), "A1");

  close_usb_devices();
  EXPECT_EQ(slot_texts(), std::vector<std::string>(4));

  // Repeated opens and closes never fill the registry.
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(open_usb_devices(Option::kvCloseExistingUsbConnections, {"A1", "B2", "C3"}));
    close_usb_devices();
  }
  // Five rounds claim fifteen slots in total while only four exist, so any slot kept by a close
  // would still show here. The opens alone would not reveal it, since a full registry does not
  // make them fail.
  EXPECT_EQ(slot_texts(), std::vector<std::string>(4));
}

// Its serial is its first word upper-cased ("ACME"); the slot holds the
// text as the device gave it, and that is what the close gives back.
TEST_F(UsbTest, ProbeOfAnotherFirmLeavesNoSlotBehind) {
  plug(device_config(0x10, 0x0100, "Acme,USB-TH-ARM,XY1,REV C"));
  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(open_usb_device_by_serial(Option::kvCloseExistingUsbConnections, "ACME")) << round;
    EXPECT_EQ(slot_texts(), (std::vector<std::string>{"Acme,USB-TH-ARM,XY1,REV C", "", "", ""}));
    close_usb_devices();
    EXPECT_EQ(slot_texts(), std::vector<std::string>(4)) << round;
  }
}

// The serial "12" also occurs inside "A123" and as the second field of slot 2. Giving back a slot
// by a loose match on the serial would wipe one of those entries.
TEST_F(UsbTest, OtherProcessesSlotsStayAndAFullRegistryDoesNotStopTheSelection) {
  kv::registry::write_registry_slot("Kelvane,USB-TH-ARM,A123,REV C", 1);
  kv::registry::write_registry_slot("Kelvane,12,HB0007,REV C", 2);
  plug_probe("12");
  ASSERT_TRUE(open_usb_device_by_serial(Option::kvCloseExistingUsbConnections, "12"));
  // slot_texts() counts from 0 while slots count from 1, so index 2 is slot 3, the first free one.
  EXPECT_EQ(slot_texts()[2], "Kelvane,USB-TH-ARM,12,REV C");
  close_usb_devices();
  EXPECT_EQ(slot_texts(),
            (std::vector<std::string>{"Kelvane,USB-TH-ARM,A123,REV C", "Kelvane,12,HB0007,REV C", "", ""}));

  kv::registry::write_registry_slot("Kelvane,USB-TH-ARM,O3", 3);
  kv::registry::write_registry_slot("Kelvane,USB-TH-ARM,O4", 4);
  // All four slots are taken now. The device still opens and becomes current without a slot, and
  // closing it must leave the foreign entries as they are.
  EXPECT_TRUE(open_usb_device_by_serial(Option::kvCloseExistingUsbConnections, "12"));
  EXPECT_EQ(get_current_usb_device_serial().str(), "12");
  close_usb_devices();
  EXPECT_EQ(slot_texts()[3], "Kelvane,USB-TH-ARM,O4");
}

// There are more devices than the lists hold: twenty are plugged in, N101 to N120, against a limit
// of 19. Selecting nineteen in turn also goes far beyond the four probe slots, which must not stop
// any selection.
TEST_F(UsbTest, NineteenDevicesCanBeOpenedAndSelected) {
  std::vector<std::string> serials;
  for (int i = 1; i <= 20; ++i) {
    serials.push_back("N" + std::to_string(100 + i));
    plug_probe(serials.back());
  }
  std::vector<std::string> first19(serials.begin(), serials.begin() + 19);
  EXPECT_TRUE(open_usb_devices(Option::kvCloseExistingUsbConnections, first19));
  EXPECT_EQ(usb_device_list().count, 19);
  for (const std::string& serial : first19) EXPECT_TRUE(select_usb_device(serial)) << serial;
  EXPECT_EQ(libusb_found_devices().count, 19) << "the found list takes 19 devices";

  // Asking for all twenty fails because one finds no room, yet the other nineteen stay open.
  EXPECT_FALSE(open_usb_devices(Option::kvCloseExistingUsbConnections, serials));
  EXPECT_EQ(usb_device_list().count, 19);
  EXPECT_EQ(standin.registry().open_handle_count(), 19u) << "a device that does not fit is closed";
  close_usb_devices();
  EXPECT_EQ(standin.registry().open_handle_count(), 0u);
  EXPECT_EQ(standin.registry().bad_handle_count(), 0u);
}

// The handles have to be closed while the library is still loaded, so closing it takes down the
// device list and the probe slots as well. The fixture's destructor calls close_usb_library()
// again, so a second call with nothing loaded must be harmless.
TEST_F(UsbTest, ClosingTheLibraryClosesTheDevicesFirst) {
  plug_probe("A1");
  ASSERT_TRUE(open_usb_device_by_serial(Option::kvCloseExistingUsbConnections, "A1"));
  EXPECT_TRUE(usb_library_load_tried());
  close_usb_library();
  EXPECT_FALSE(kv::usb::libusb_loaded());
  EXPECT_FALSE(usb_library_load_tried()) << "the next enumeration loads it again";
  EXPECT_EQ(usb_device_list().count, 0);
  EXPECT_EQ(slot_texts(), std::vector<std::string>(4));
  EXPECT_EQ(standin.registry().open_handle_count(), 0u);
}

}  // namespace
}  // namespace kvtest
