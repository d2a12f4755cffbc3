// The bus walk: which devices are opened, how each is identified, which are
// listed and which stay open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/usb/usb_device_access.h"
#include "usb_fixture.h"

namespace kvtest {
namespace {

using namespace kv::usb;
using Bytes = std::vector<std::uint8_t>;

// Entries count from 1 and the search returns 0 for an unknown serial, so index 0 means not found.
// The pointer leads into the found list; look it up again after each scan, as the tests do.
const wdusbDeviceObject* found_entry(std::string_view serial) {
  const wdusbDeviceObjectArray& found = libusb_found_devices();
  std::int32_t i = find_usb_device_by_serial(serial, found);
  return i > 0 ? &found.entries[i] : nullptr;
}

// Only the low length byte is written and the high one stays 0, so the payload may not exceed the
// 252 bytes that fit behind the header.
Bytes short_reply(const std::string& payload) {
  Bytes frame(256, 0);
  frame[0] = 0x99;
  frame[1] = 0x66;
  frame[3] = static_cast<std::uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), frame.begin() + 4);
  return frame;
}

// The third field gives the name, with blanks around fields trimmed. The serial equals the name
// only for some identifications; otherwise it is the first field in upper case, as "Other" becomes
// "OTHER". Without a third field the handle digits stand in for the name, and "acme,2" still gets
// the serial "ACME".
TEST_F(UsbTest, IdentificationTextNamesTheDevice) {
  struct Case {
    std::string identification;
    std::string name;    // "#" : the handle digits
    std::string serial;  // "#" : the handle digits
  } cases[] = {
      {"Kelvane,USB-TH-ARM,AB12,REV C", "AB12", "AB12"},
      {"Other,USB-TH-ARM,AB12", "AB12", "OTHER"},
      {"  Kelvane , 12 ,  P01  ,", "P01", "P01"},
      {"kelvane,x,S9", "S9", "KELVANE"},
      {"Kelvane,USB-TH-ARM", "#", "#"},
      {"acme,2", "#", "ACME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identification);
    auto device = plug(device_config(0x10, 0x0123, c.identification));
    // No serials are wanted here, so the scan identifies the device, lists it and closes it again.
    ASSERT_TRUE(libusb_list_or_open_device(nullptr));
    const wdusbDeviceObjectArray& found = libusb_found_devices();
    ASSERT_EQ(found.count, 1);
    const wdusbDeviceObject& entry = found.entries[1];
    // The handle value is not known beforehand, so the digits are taken from the entry itself. For
    // "#" the length check below then holds the name to 16 digits, and a "#" serial has to equal
    // that name.
    const std::string digits = entry.name.str();
    EXPECT_EQ(entry.name.str(), c.name == "#" ? digits : c.name);
    EXPECT_EQ(entry.serial.str(), c.serial == "#" ? digits : c.serial);
    if (c.name == "#") {
      EXPECT_EQ(digits.size(), 16u);
    }
    EXPECT_EQ(entry.description.str(), c.identification);
    EXPECT_EQ(entry.vendor_id, kVendor);
    EXPECT_EQ(entry.product_id, 0x10);
    EXPECT_EQ(entry.release_number, 0x0123);
    EXPECT_EQ(entry.driver, last_driver_used_type::LDU_libusb);
    EXPECT_FALSE(entry.kept_open);
    EXPECT_EQ(standin.registry().open_handle_count(), 0u) << "an unwanted device is closed again";
    // The next case expects a single found device, so this one has to leave the bus first.
    standin.registry().unplug(plugged_ids.back());
  }
  EXPECT_EQ(standin.registry().bad_handle_count(), 0u);
}

// The foreign device offers a proper identification text but has another vendor id, and it must
// not receive even one request. With the product filter at 0x03 the probe is left alone in the
// same way; a filter of 0 lets both devices of the vendor through.
TEST_F(UsbTest, OnlyTheMakersDevicesAreOpened) {
  kvemu::FramedDeviceConfig foreign = device_config(0x10, 0x100, "Kelvane,USB-TH-ARM,X1");
  foreign.vendor_id = 0x1234;
  auto other = plug(foreign, 2);
  auto probe = plug_probe("P1");
  auto programmer = plug(device_config(0x03, 0x100, "Kelvane,12,H1"), 3);
  set_usb_product_id_filter(0x03);
  EXPECT_TRUE(libusb_list_or_open_device(nullptr));
  EXPECT_EQ(libusb_found_devices().count, 1);
  EXPECT_NE(found_entry("H1"), nullptr);
  EXPECT_TRUE(other->requests().empty());
  EXPECT_TRUE(probe->requests().empty());

  set_usb_product_id_filter(0);
  EXPECT_TRUE(libusb_list_or_open_device(nullptr));
  EXPECT_EQ(libusb_found_devices().count, 2);
  EXPECT_TRUE(other->requests().empty());
}

// The identification is asked for at most four times. With three requests ignored the fourth is
// answered and the device is listed; with four ignored it is given up, closed and left out. The
// pipes of both endpoints are cleared once per scan, after the first silence, not before each
// retry.
TEST_F(UsbTest, ADeviceThatDoesNotAnswerIsRetriedAfterClearingItsPipes) {
  struct Case {
    int ignored;
    bool listed;
    std::size_t requests;
  } cases[] = {{0, true, 1}, {1, true, 2}, {3, true, 4}, {4, false, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ignored);
    auto device = plug_probe("R1");
    device->ignore_requests(c.ignored);
    libusb_list_or_open_device(nullptr);
    EXPECT_EQ(found_entry("R1") != nullptr, c.listed);
    EXPECT_EQ(device->requests().size(), c.requests);
    const int clears = c.ignored > 0 ? 1 : 0;
    EXPECT_EQ(device->clear_halt_count(0x02), clears);
    EXPECT_EQ(device->clear_halt_count(0x81), clears);
    EXPECT_FALSE(device->is_open());
    standin.registry().unplug(plugged_ids.back());
  }
}

TEST_F(UsbTest, ProgrammersReportTheirNetworkAddress) {
  kvemu::FramedDeviceConfig programmer = device_config(0x08, 0x100, "Kelvane,12,H8");
  // The last byte is above 127, so the text also shows that the address bytes are printed
  // unsigned.
  programmer.network_address = {10, 1, 2, 253};
  auto with_address = plug(programmer);
  kvemu::FramedDeviceConfig other = device_config(0x09, 0x100, "Kelvane,12,H9");
  other.network_address = {10, 1, 2, 3};
  auto without = plug(other);
  libusb_list_or_open_device(nullptr);
  ASSERT_NE(found_entry("H8"), nullptr);
  EXPECT_EQ(found_entry("H8")->ip_address.str(), "10.1.2.253");
  ASSERT_NE(found_entry("H9"), nullptr);
  EXPECT_TRUE(found_entry("H9")->ip_address.empty());
  EXPECT_EQ(without->requests().size(), 1u) << "only the identification";
  // The address is asked for after the identification, so its request is the last one the device
  // saw.
  EXPECT_EQ(with_address->requests().back(), (Bytes{0x01, 0x06}));
}

// Old replies waiting in the device would be taken for the answer to the identification request.
// Only product 0x03 with release 0x0200 has them read away first, up to five. With six queued, the
// sixth is left and becomes the description; the other two devices are not drained, so "STALE1"
// does.
TEST_F(UsbTest, StaleRepliesOfOldProgrammersAreDrainedOnce) {
  struct Case {
    std::uint16_t product_id, release;
    int stale;
    std::string description;
  } cases[] = {
      {0x03, 0x0200, 3, "Kelvane,12,S1"}, {0x03, 0x0200, 5, "Kelvane,12,S1"},
      {0x03, 0x0200, 6, "STALE6"},  // at most five are read away
      {0x03, 0x0201, 1, "STALE1"},        {0x10, 0x0200, 1, "STALE1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.product_id) + "/" + std::to_string(c.release) + "/" +
                 std::to_string(c.stale));
    auto device = plug(device_config(c.product_id, c.release, "Kelvane,12,S1"));
    // Queued before the scan, so they come ahead of the real identification reply.
    for (int i = 1; i <= c.stale; ++i) device->queue_raw_reply(short_reply("STALE" + std::to_string(i)));
    libusb_list_or_open_device(nullptr);
    const wdusbDeviceObjectArray& found = libusb_found_devices();
    ASSERT_EQ(found.count, 1);
    EXPECT_EQ(found.entries[1].description.str(), c.description);
    const bool drains = c.product_id == 0x03 && c.release == 0x0200;
    EXPECT_EQ(found.entries[1].stale_replies_drained, drains);
    standin.registry().unplug(plugged_ids.back());
  }
}

// Opened devices are listed in the order they were plugged in, not in the order asked for: "c3"
// comes first in the request, yet A1 is entry 1. The last one opened, entry 2, is current. Serials
// are matched without regard to case, and B2 is identified and listed but closed again.
TEST_F(UsbTest, WantedSerialsStayOpenAndTheLastIsCurrent) {
  auto a = plug_probe("A1");
  auto b = plug_probe("B2");
  auto c = plug_probe("C3");
  EXPECT_TRUE(libusb_open_devices({"c3", "A1"}));
  const wdusbDeviceObjectArray& opened = libusb_opened_devices();
  ASSERT_EQ(opened.count, 2);
  EXPECT_EQ(opened.entries[1].serial.str(), "A1");
  EXPECT_EQ(opened.entries[2].serial.str(), "C3");
  EXPECT_EQ(opened.current, 2);
  EXPECT_TRUE(opened.entries[1].kept_open);
  EXPECT_TRUE(a->is_open());
  EXPECT_FALSE(b->is_open());
  EXPECT_TRUE(c->is_open());
  EXPECT_EQ(libusb_found_devices().count, 3);

  // The call fails as a whole, but A1 stays open. C3 is closed because the new request no longer
  // names it.
  EXPECT_FALSE(libusb_open_devices({"A1", "ZZ9"})) << "one of two wanted devices is missing";
  EXPECT_EQ(libusb_opened_devices().count, 1);
  EXPECT_FALSE(c->is_open());
  EXPECT_EQ(standin.registry().open_handle_count(), 1u);

  libusb_close_all_devices();
  EXPECT_EQ(libusb_opened_devices().count, 0);
  EXPECT_EQ(standin.registry().open_handle_count(), 0u);
  EXPECT_EQ(a->claimed_interface(), -1);
  EXPECT_EQ(standin.registry().bad_handle_count(), 0u);
}

// Product 0x85 gets interface 2 and 0x90 gets interface 0. The found entry records the number that
// was claimed.
TEST_F(UsbTest, TheInterfaceClaimedDependsOnTheProductId) {
  auto trace = plug(device_config(0x85, 0x100, "Kelvane,2,T5"));
  auto probe = plug(device_config(0x90, 0x100, "Kelvane,USB-TH-ARM,T6"));
  EXPECT_TRUE(libusb_open_devices({"T5", "T6"}));
  EXPECT_EQ(trace->claimed_interface(), 2);
  EXPECT_EQ(probe->claimed_interface(), 0);
  EXPECT_EQ(found_entry("T5")->interface_number, 2u);
}

TEST_F(UsbTest, AnUnpluggedDeviceLeavesTheFoundList) {
  auto a = plug_probe("A1");
  auto b = plug_probe("B2");
  libusb_list_or_open_device(nullptr);
  // The second scan meets the same serials, so the count must stay at 2 instead of growing to 4.
  libusb_list_or_open_device(nullptr);
  EXPECT_EQ(libusb_found_devices().count, 2) << "a device seen again updates its entry";
  // Ids are stored in plug order, so index 0 is A1.
  standin.registry().unplug(plugged_ids[0]);
  libusb_list_or_open_device(nullptr);
  EXPECT_EQ(libusb_found_devices().count, 1);
  EXPECT_EQ(found_entry("A1"), nullptr);
  EXPECT_NE(found_entry("B2"), nullptr);
}

}  // namespace
}  // namespace kvtest
