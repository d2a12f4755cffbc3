// The update of a probe driven through the probe-firmware library, against
// our stand-in library's flash behind its bootloader entries: the jumper
// dialogs, erase, program and verify of the firmware range, the fallback to
// a plain object file, and the cases that stop before anything is erased.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "assistant_host.h"
#include "image_writer.h"
#include "kv/probe/firmware_update.h"
#include "kv/probe/pirrel_binding.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "kvfake/pirrel_control.h"
#include "pirrel_standin_fixture.h"

namespace probetest {
namespace {

constexpr std::uint32_t kVersionRecord = 0x10B0;
constexpr std::uint16_t kOkButton = 32;
constexpr std::uint16_t kCancelButton = 256;

// The eight version bytes of the probe-firmware library: software version and build are the firmware's.
Bytes version_bytes(std::uint8_t major, std::uint8_t minor) {
  return {1, major, minor, kv::probe::eNorvid, 0, 0, 0, 0};
}

class EmbeddedFirmwareTest : public PirrelStandinTest {
 protected:
  // One probe running firmware 1.02; its bootloader opens after `refusals` failed tries (the jumper is not
  // in).
  void open_library_probe(std::int32_t refusals = 1) {
    requests_before = host.request_bodies().size();
    kv::probe::external_load_pirrel_library();
    ASSERT_TRUE(kv::probe::pirrel_library_loaded());
    auto& c = control();
    c = kvfake::FakePirrelControl{};
    c.opened_index = -1;
    std::fill(std::begin(c.flash), std::end(c.flash), 0xFF);
    c.device_count = 1;
    const Bytes v = version_bytes(1, 2);
    std::copy(v.begin(), v.end(), c.versions[0]);
    c.version_address = kVersionRecord;
    c.bootloader_refusals = refusals;
    kv::transport::enumerate_usb_probe_library();
    kv::transport::invalidate_port_list();
    kv::transport::refresh_port_list();
    ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(21));
    ASSERT_EQ(kv::transport::usb_probe_driver(), kv::transport::usbtethra_type_type::Usbtethra_PIRREL);
  }
  void place(const std::string& records, bool stored) {
    const std::string path = support.path() + "/pirrelens_arm.0105";
    const std::string text = kvimage::terminated(records);
    if (stored) {
      ASSERT_TRUE(kvimage::write_image(path, text, kvimage::Mode::plain));
    } else {
      FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  }
  Bytes flash(std::uint32_t address, std::size_t length) {
    return {control().flash + address, control().flash + address + length};
  }
  // The host's dialogs with the text since the last open_library_probe.
  int dialogs_with(const std::string& text) const {
    int n = 0;
    const auto& bodies = host.request_bodies();
    for (auto body = bodies.begin() + static_cast<std::ptrdiff_t>(requests_before); body != bodies.end();
         ++body) {
      BodyReader r(*body);
      if (r.word() == 4 && r.word() == 1 && r.string().find(text) != std::string::npos) ++n;
    }
    return n;
  }
  bool shown(const std::string& text) const { return logged(sandbox.host.output(), text); }

  AssistantHost host{sandbox.host};
  std::size_t requests_before = 0;
};

// The host's answer to a message box: the button pressed, as one word.
Bytes pressed(std::uint16_t button) {
  return {static_cast<std::uint8_t>(button >> 8), static_cast<std::uint8_t>(button)};
}

TEST_F(EmbeddedFirmwareTest, AStoredImageOrAPlainSRecordFileIsWrittenThroughTheBootloader) {
  const Bytes firmware = [] {
    Bytes b = version_bytes(1, 5);
    for (int i = 0; i < 0x3000; ++i) b.push_back(static_cast<std::uint8_t>(i * 11));
    return b;
  }();
  const std::string text = kvimage::srecord_lines(0x1000, Bytes(16, 0x11)) +  // the bootloader's, left alone
                           kvimage::srecord_lines(kVersionRecord, firmware);
  for (const bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored image" : "plain S-record file");
    restart_library();
    host.answer(pressed(kOkButton));
    place(text, stored);
    open_library_probe();

    kv::probe::RESET_CABLE();

    EXPECT_TRUE(kv::probe::probe_update_performed());
    EXPECT_EQ(flash(kVersionRecord, firmware.size()), firmware);
    EXPECT_EQ(flash(0x1000, 16), Bytes(16, 0xFF)) << "nothing below the firmware range";
    EXPECT_EQ(control().flash_erases, 1 + 117) << "0x10B0 to 0x11FF, then 117 blocks of 512 bytes";
    EXPECT_GT(control().flash_verifies, 0);
    EXPECT_EQ(dialogs_with("insert a jumper"), 1) << "asked once: the first bootloader open failed";
    EXPECT_EQ(dialogs_with("remove the jumper"), 1);
    EXPECT_EQ(kv::probe::pirrel_version().BUILD_VER, 5) << "reopened in run mode on the new firmware";
    EXPECT_TRUE(shown("All steps completed successfully."));
  }
}

TEST_F(EmbeddedFirmwareTest, NoDataInTheFirmwareRangeOrACancelStopsBeforeAnythingIsErased) {
  struct Case {
    const char* name;
    std::string text;
    bool stored;
    std::uint16_t button;
    const char* line;
  };
  const std::vector<Case> cases{
      {"records only below the range", kvimage::srecord_lines(0x400, Bytes(64, 1)), false, kOkButton,
       "ERROR - No data to program!"},
      {"a record across the start of the range", kvimage::srecord_lines(0x10A0, Bytes(64, 2)), true,
       kOkButton, "The Update File contains invalid data."},
      {"the user cancels the jumper", kvimage::srecord_lines(kVersionRecord, Bytes(64, 3)), true,
       kCancelButton, "Error. Check Port, Power, and Connections."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart_library();
    host.answer(pressed(c.button));
    place(c.text, c.stored);
    // The jumper is never put in: the second attempt asks again.
    open_library_probe(c.button == kCancelButton ? 2 : 0);
    // Both attempts fail and leave the link bad, which later probe commands may end with an exception.
    try {
      kv::probe::RESET_CABLE();
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(shown(c.line));
    EXPECT_TRUE(kv::probe::firmware_update_given_up());
    EXPECT_EQ(control().flash_erases, 0);
    EXPECT_EQ(control().flash_programs, 0);
    EXPECT_FALSE(kv::probe::probe_update_performed());
  }
}

}  // namespace
}  // namespace probetest
