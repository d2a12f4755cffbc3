// Stored names, descriptions and address texts of ports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/transport/port_names.h"
#include "kv/transport/port_table.h"
#include "transport_fixture.h"

namespace kvtest {
namespace {

// Checks the texts shown for ports: cleaned probe descriptions, programmer model names, and the
// description, stored name and address text of each port number. The first two groups are plain
// conversions from text or code. The later ones read the port table, so they plug devices,
// register parallel ports and rebuild before asking; typed addresses also need the names filled in
// again.
TEST(UsbProbeDescription, CleanUpRules) {
  // A leading "USB-TH-12" part is dropped up to its colon, repeatedly if needed, while "KV :"
  // stays. DEMO adds a star at the end. QRV is replaced only together with the word Probe, and a
  // text without a colon is left alone.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"USB-TH-12 : Tethra ARM on USB1", "Tethra ARM on USB1"},
      {"USB-TH-12 REF : Probe on USB1", "Probe on USB1"},
      {"USB-TH-12 REF : USB-TH-12 : X", "X"},
      {"KV : Probe DEMO on USB2", "KV : Probe DEMO on USB2 *"},
      {"KV : QRV Probe Rev B on USB1", "KV : Tethra ARM Rev B on USB1"},
      {"KV : QRV Probe rev B", "KV : Tethra ARM rev B"},
      {"KV : Universal (FS) Probe", "KV : Tethra Universal Probe"},
      {"KV : Universal FX REV 2", "KV : Tethra Universal FX REV 2"},
      {"KV : QRV without the word", "KV : QRV without the word"},
      {"QRV no colon Rev 1", "QRV no colon Rev 1"},
      {"Plain probe", "Plain probe"}};
  for (const auto& [in, out] : cases)
    EXPECT_EQ(kv::transport::clean_usb_probe_description(in).str(), out) << in;
}

TEST(HalberdModels, CodeOfADescriptionNamesAModel) {
  // The code is the number between the first two commas. Another maker gives 99, and a code that
  // is not a number or has no comma after it gives 255.
  EXPECT_EQ(kv::transport::halberd_subtype_code_of("Kelvane,12,name,"), 12);
  EXPECT_EQ(kv::transport::halberd_subtype_code_of("Other,12,"), 99);
  EXPECT_EQ(kv::transport::halberd_subtype_code_of("Kelvane,x1,"), 255);
  EXPECT_EQ(kv::transport::halberd_subtype_code_of("Kelvane,12"), 255) << "no closing comma";
  EXPECT_EQ(kv::transport::halberd_model_name(12).str(), "Halberd-12");
  EXPECT_EQ(kv::transport::halberd_model_name(7).str(), kv::transport::halberd_model_name(0).str())
      << "unknown codes give the line's name";
}

class PortNamesTest : public TransportTest {};

TEST_F(PortNamesTest, DescriptionsOfEveryClass) {
  plug_probe("USB-TH-ARM DEMO", "SER1");
  plug(0x01, "Kelvane,12,H1,REV C");
  kv::transport::set_detected_parallel_port(2, 0x278);
  rebuild();
  kv::transport::add_user_specified_ports("10.0.0.7");
  kv::transport::fill_port_names();
  // The invalid numbers 10, 20, 40, 100 and 190 lie between the port classes, with 0 and 230
  // outside them. A valid port with no device says "Not Detected" instead. The name H1 at port 101
  // is the third comma field of the plugged device's text.
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "Port0 is Invalid."},
      {10, "Port10 is Invalid."},
      {20, "Port20 is Invalid."},
      {40, "Port40 is Invalid."},
      {100, "Port100 is Invalid."},
      {190, "Port190 is Invalid."},
      {230, "Port230 is Invalid."},
      {1, "LPT1 : Parallel Port 1 (Not Detected)"},
      {2, "LPT2 : Parallel Port 2 (Address 0278)"},
      {13, "PCI3 : BDM Skerrit Card 3 (Not Detected)"},
      {21, "USB-TH-ARM DEMO on USB1 (Name=SER1) (Autodetected) *"},
      {22, "USB2 : Not Detected."},
      {42, "Ethernet Device : Not Detected."},
      {101, "Halberd on USB1 (Name=H1) (Autodetected)"},
      {102, "USB2 : Not Detected."},
      {161, "USB1 : Not Detected."},
      {191, "ttyS0 : Serial Port 1"},
      {229, "ttyS38 : Serial Port 39"}};
  for (const auto& [port, text] : cases)
    EXPECT_EQ(kv::transport::get_port_description(port).str(), text) << port;
}

TEST_F(PortNamesTest, StoredNamesAndAddressTexts) {
  plug_probe("USB-TH-ARM", "SER1");
  kv::transport::set_detected_parallel_port(3, 0x3BC);
  rebuild();
  // A valid port with nothing behind it, such as 4 or 22, gives the same empty name as an invalid
  // number, so an empty name does not tell the two apart.
  const std::vector<std::pair<int, std::string>> names = {{21, "SER1"}, {22, ""},      {3, "LPT3"},
                                                          {4, ""},      {191, "COM1"}, {229, "COM39"},
                                                          {0, ""},      {230, ""},     {20, ""}};
  for (const auto& [port, name] : names)
    EXPECT_EQ(kv::transport::get_port_name_string(port).str(), name) << port;
  // What counts as an address depends on the class: the serial for a USB probe, four hex digits
  // for a parallel port and the COM name for a serial port (197 - 190 = 7).
  const std::vector<std::pair<int, std::string>> addresses = {{21, "SER1"}, {3, "03BC"}, {197, "COM7"},
                                                              {22, ""},     {230, ""},   {4, ""}};
  for (const auto& [port, text] : addresses)
    EXPECT_EQ(kv::transport::port_address_text(port).str(), text) << port;
  // A card address can need eight hex digits; an address of 0 gives an empty text, not zeros.
  EXPECT_EQ(kv::transport::format_port_address(15, 0xDEAD0000).str(), "DEAD0000");
  EXPECT_EQ(kv::transport::format_port_address(15, 0).str(), "");
}

}  // namespace
}  // namespace kvtest
