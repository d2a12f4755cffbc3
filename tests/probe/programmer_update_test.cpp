// The update check of the stand-alone programmers against the emulated
// programmer: image names by model and subtype, the on-board interface's
// old-firmware dialog, the extended-firmware query, and the classic update
// with its device reset and giving up.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "assistant_host.h"
#include "image_writer.h"
#include "kv/command_exception.h"
#include "kv/gui_decl.h"
#include "kv/probe/firmware_update.h"
#include "kv/probe/firmware_writers.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kvemu/sap/programmer_model.h"
#include "probe_fixture.h"

namespace probetest {
namespace {

// Programmer commands go to the programmer model; probe packets are
// acknowledged, with the reply data the test queues.
class ProgrammerWithProbePackets final : public kvemu::FramePayloadHandler {
 public:
  // The model is borrowed, not owned. The fixture declares it before this handler.
  explicit ProgrammerWithProbePackets(kvemu::sap::ProgrammerModel& model) : model_(model) {}
  std::optional<Bytes> handle_request(std::span<const std::uint8_t> payload) override {
    if (payload.empty()) return std::nullopt;
    // Only types 16 and 26 count as probe packets. The others reach the model with the type byte
    // split off, so they never appear in probe_packets.
    if (payload[0] != 16 && payload[0] != 26) return model_.handle(payload[0], payload.subspan(1)).reply;
    probe_packets.emplace_back(payload.begin(), payload.end());
    // An empty queue still yields a bare 0xEE. A contact can therefore send more probe packets
    // than the test foresaw without running into a link error.
    Bytes reply;
    if (!replies.empty()) {
      reply = replies.front();
      replies.pop_front();
    }
    // Tests queue only the data. Adding 0xEE to a queued reply as well would turn that byte into
    // data.
    reply.push_back(0xEE);
    return reply;
  }
  std::deque<Bytes> replies;
  std::vector<Bytes> probe_packets;

 private:
  kvemu::sap::ProgrammerModel& model_;
};

class ProgrammerUpdateTest : public ProbeTest {
 protected:
  // A programmer whose identification's second word tells its kind:
  // 12 the programmer proper (port 101), 2 a Quiver (161), 3 a Lumet (181).
  void open_programmer(kvemu::sap::ProgrammerConfig config, const std::string& kind, std::uint16_t port) {
    // The configuration is set before the device is plugged in, so that the first query already
    // sees the version and architecture of the case.
    model.set_config(config);
    kvemu::FramedDeviceConfig framed;
    framed.vendor_id = 0x4B56;
    framed.product_id = 0x01;
    framed.release = 0x0100;
    // The kind goes in as the second comma-separated field. It has to agree with the port number
    // the caller passes, or loading the driver fails the assertion below.
    framed.identification = "Kelvane," + kind + ",P1,Rev C";
    device = std::make_shared<kvemu::FramedUsbDevice>(framed);
    device->set_payload_handler(packets);
    standin.registry().plug(1, device);
    // Dropping the cached list before the refresh makes the newly plugged device visible to
    // LOAD_PORT_DRIVER.
    kv::transport::invalidate_port_list();
    kv::transport::refresh_port_list();
    // A fatal assertion inside a helper ends only the helper. The calling test goes on and fails
    // at its own checks.
    ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(port));
    ASSERT_EQ(kv::probe::probe_transport_kind(), kv::transport::TransportKind::programmer);
  }

  // Sets only version and architecture and leaves the rest at the defaults. The Quiver cases use
  // it too, since the kind comes from open_programmer.
  kvemu::sap::ProgrammerConfig lumet(const std::string& version, const std::string& architecture) {
    kvemu::sap::ProgrammerConfig config;
    config.firmware_version = version;
    config.architecture = architecture;
    return config;
  }

  kvemu::sap::ProgrammerModel model;
  std::shared_ptr<ProgrammerWithProbePackets> packets = std::make_shared<ProgrammerWithProbePackets>(model);
};

// Works on the name function alone, without a device. From 4 upward the model number is part of
// the name with at least two digits, so 4 gives "04" and 13 gives "13".
TEST(ProgrammerImageNames, OneSetPerModelTheModelNumberAboveThreeAndNoneForTwoAndThree) {
  struct Case {
    std::int32_t model;
    std::vector<std::string> names;  // kernel, patterns 1 to 3
  };
  // Models 2 and 3 give empty names, while 255 gives a visible placeholder in all four places.
  // Callers can therefore tell the two situations apart.
  const std::vector<Case> cases{
      {0, {"halberdprokernel", "halberdpro.???", "halberdproapp.???", "halberdprocore.???"}},
      {1, {"halberdmaxkernel", "halberdmax.???", "halberdmaxapp.???", "halberdmaxcore.???"}},
      {2, {"", "", "", ""}},
      {3, {"", "", "", ""}},
      {4, {"halberdsap04kernel", "halberdsap04.???", "halberdsap04app.???", "halberdsap04core.???"}},
      {13, {"halberdsap13kernel", "halberdsap13.???", "halberdsap13app.???", "halberdsap13core.???"}},
      {255, {"xxxbadxxx", "xxxbadxxx", "xxxbadxxx", "xxxbadxxx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const kv::probe::ProgrammerImageBaseNames n = kv::probe::programmer_image_base_names_for_model(c.model);
    EXPECT_EQ(
        (std::vector<std::string>{n.kernel.str(), n.pattern1.str(), n.pattern2.str(), n.pattern3.str()}),
        c.names);
  }
}

TEST_F(ProgrammerUpdateTest, TheContactNamesTheImagesOfTheModelAndTheCheckPutsThemInTheFolder) {
  kvemu::sap::ProgrammerConfig config;
  config.firmware_version = "2.10";
  // Type 255 selects the placeholder names, which makes it easy to see that the names came from
  // the contact and not from a default.
  config.device_type = 255;
  open_programmer(config, "12", 101);
  // The contact does the whole job: it reads the version, picks the base names from the device
  // type and lets the update check build the full paths.
  kv::probe::RESET_CABLE();
  EXPECT_TRUE(logged(sandbox.host.output(), "HALBERD detected - Flash Version 2.10"));
  EXPECT_EQ(kv::probe::programmer_image_base_names().pattern2.str(), "xxxbadxxx");
  // The base names carry no path, whereas the update names have the support folder in front.
  const std::string folder = support.path() + "/";
  const kv::probe::UpdateImageNames& images = kv::probe::update_image_names();
  EXPECT_EQ(images.pattern1.str(), folder + "xxxbadxxx");
  EXPECT_EQ(images.kernel_base.str(), folder + "xxxbadxxx");
  // The number is major times 100 plus minor, so "2.10" becomes 210.
  EXPECT_EQ(kv::probe::probe_firmware_version_number(), 210u);
}

TEST_F(ProgrammerUpdateTest, QuiverAndLumetTakeTheirSubtypesImagesAndZeroAnotherArchitecture) {
  struct Case {
    const char* kind;
    std::uint16_t port;
    const char* architecture;
    std::string pattern2;
    std::uint32_t version;
  };
  // The architecture text must match for the version to count: "1.05" reads as 105 with
  // "ArmCortex" but as 0 with "ARM Cortex-M". The image pattern stays the same in both cases.
  const std::vector<Case> cases{
      {"2", 161, "ArmCortex", "quiverapp.???", 105},
      {"2", 161, "ARM Cortex-M", "quiverapp.???", 0},
      {"3", 181, "ArmCortex", "UNUSED.UUU", 105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.architecture);
    // Each row plugs in another kind of device, so the library state and the port of the row
    // before must be gone first.
    restart_library();
    open_programmer(lumet("1.05", c.architecture), c.kind, c.port);
    kv::probe::RESET_CABLE();
    EXPECT_EQ(kv::probe::update_image_names().pattern2.str(), support.path() + "/" + c.pattern2);
    EXPECT_EQ(kv::probe::probe_firmware_version_number(), c.version);
  }
}

TEST_F(ProgrammerUpdateTest, AnOldOnBoardInterfaceEndsTheSessionButAVersionNobodyReadDoesNot) {
  struct Case {
    const char* name;
    std::string version;
    bool stopped;
  };
  // Both ends are covered: 0.95 and the 9 series count as old, 1.05 does not. A text that cannot
  // be parsed must not end the session, although no version is known then.
  const std::vector<Case> cases{
      {"an old application", "0.95", true},
      {"an application of the 9 series", "9.20", true},
      {"a current application", "1.05", false},
      {"a version text that does not parse", "Firmware 7.42 (emulator)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A stopped case leaves the terminate flag and the error state set. Without the restart the
    // next row would begin with them.
    restart_library();
    // The dialog host is set up before the programmer is opened, so that it is in place for
    // whatever message the contact brings up.
    AssistantHost dialog_host(sandbox.host);
    dialog_host.answer({0, 1});
    open_programmer(lumet(c.version, "ArmCortex"), "3", 181);
    if (c.stopped) {
      // The stop leaves RESET_CABLE as an exception, and the terminate flag and error state are
      // set as well. Callers that catch the exception can still see that the session is over.
      EXPECT_THROW(kv::probe::RESET_CABLE(), kv::CommandException);
      EXPECT_TRUE(kv::terminate_flag());
      EXPECT_FALSE(kv::probe::hs_error_good());
      ASSERT_EQ(dialog_host.request_bodies().size(), 1u) << "one message box";
      const std::string body(dialog_host.request_bodies()[0].begin(), dialog_host.request_bodies()[0].end());
      EXPECT_NE(body.find("The Lumet circuit is using an older Debug APP firmware."), std::string::npos);
    } else {
      EXPECT_NO_THROW(kv::probe::RESET_CABLE());
      EXPECT_FALSE(kv::terminate_flag());
      // The unreadable version must pass silently: no exception, no flag and no message box
      // either.
      EXPECT_TRUE(dialog_host.request_bodies().empty());
    }
  }
}

TEST(ExtendedFirmwareInfo, VersionBytesThenNumberCommaText) {
  struct Case {
    std::string text;
    bool converted;
    std::uint32_t version;
    std::uint8_t second;
    std::string image;
  };
  // The first four bytes are the version, high byte first: 00 00 03 85 is 3 * 256 + 133 = 901. The
  // explicit length of 4 is needed because the literals contain zero bytes, which would otherwise
  // end the string.
  const std::vector<Case> cases{
      {std::string("\x00\x00\x03\x85", 4) + "2,main image", true, 901, 2, "main image"},
      {std::string("\x00\x01\x00\x00", 4), true, 65536, 255, ""},
      {std::string("\x00\x00\x00\x07", 4) + "x", true, 7, 255, ""},
      {std::string("\x00\x00\x00\x07", 4) + "no comma", false, 0, 255, ""},
      {std::string("\x00\x00\x00\x07", 4) + ",text", false, 0, 255, ""},
      {std::string("\x00\x00", 2), false, 0, 255, ""},
  };
  for (const Case& c : cases) {
    // A new object for each row shows what a failed conversion leaves behind: version 0, second
    // version 255 and an empty text, even where the first four bytes were readable.
    kv::probe::ExtendedFirmwareInfo info;
    // A single character after the version is ignored and the conversion succeeds. From two
    // characters on, a number, a comma and the text are required.
    EXPECT_EQ(kv::probe::extended_info_from_text(c.text, info), c.converted);
    EXPECT_EQ(info.version, c.version);
    EXPECT_EQ(info.second_version, c.second);
    EXPECT_EQ(info.image_text.str(), c.image);
  }
}

TEST_F(ProgrammerUpdateTest, ExtendedFirmwareInfoAsksWithItsOwnCodesAndFallsBackToTheVersionQuery) {
  open_programmer({}, "12", 101);
  // The reply holds version 901, then "2,app". The handler adds the 0xEE itself.
  packets->replies = {Bytes{0, 0, 3, 0x85, '2', ',', 'a', 'p', 'p'}};
  const kv::probe::ExtendedFirmwareInfo info =
      kv::probe::read_extended_firmware_info(kv::probe::Universal_Framework_Section::BootLoaderPP);
  ASSERT_EQ(packets->probe_packets.size(), 1u);
  EXPECT_EQ(packets->probe_packets[0], (Bytes{26, 162, 1})) << "BootLoaderPP asks with code 1";
  EXPECT_EQ(info.version, 901u);
  EXPECT_EQ(info.image_text.str(), "app");
  EXPECT_TRUE(kv::probe::hs_error_good());

  // The first reply has two characters after its version but no comma, so it is rejected and its
  // version 1 is dropped. The second reply answers the follow-up query with 42.
  packets->replies = {Bytes{0, 0, 0, 1, 'x', 'y'}, Bytes{0, 0, 0, 42}};
  const kv::probe::ExtendedFirmwareInfo fallback =
      kv::probe::read_extended_firmware_info(kv::probe::Universal_Framework_Section::BootLoaderPP);
  // The count covers the whole test: one packet from the first call and two from this one, so the
  // fallback query is at index 2.
  ASSERT_EQ(packets->probe_packets.size(), 3u);
  EXPECT_EQ(packets->probe_packets[2], (Bytes{26, 162, 2})) << "the version query's own code";
  EXPECT_EQ(fallback.version, 42u);
  EXPECT_EQ(fallback.second_version, 255);
  // The fallback delivers a version and still leaves the error state set. A caller cannot take
  // that state to mean that no version was read.
  EXPECT_FALSE(kv::probe::hs_error_good());
}

// Counts the programmer steps of an update; the image write fails until told.
class ProgrammerWriters final : public kv::probe::FirmwareWriters {
 public:
  // The writers for the probe itself report failure, so a programmer update that strayed into one
  // of them could not pass as successful.
  bool update_embedded_probe_firmware() override { return false; }
  bool update_boot_region(std::uint8_t) override { return false; }
  bool write_programmer_image() override {
    ++image_writes;
    // The counter is raised before the comparison. With failing_writes at 1 the first call
    // compares 1 > 1 and fails, the second compares 2 > 1 and succeeds.
    return image_writes > failing_writes;
  }
  bool run_programmer_kernel_update() override {
    ++kernel_updates;
    return true;
  }
  bool update_programmer_logic() override {
    ++logic_updates;
    return true;
  }
  bool update_probe_logic(std::uint8_t) override { return false; }
  // Accepts whatever images are there, so the choice of path rests on the file names and the
  // running version alone.
  bool programmer_images_acceptable(std::string&) override { return true; }
  int failing_writes = 0;
  int image_writes = 0;
  int kernel_updates = 0;
  int logic_updates = 0;
};

TEST_F(ProgrammerUpdateTest, AFailedProgrammerUpdateResetsTheProgrammerOnceThenGivesUp) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    int failing_writes;
    int image_writes;
    int kernel_updates;
    int resets;
    bool updated;
  };
  // The running version is 2.10 and the file extension carries the image version: 212 is newer
  // than 210, and 210 is not. With app.299 and core.211 present, the kernel path runs and the
  // classic write is never called.
  const std::vector<Case> cases{
      {"the classic image", {"halberdproapp.212"}, 0, 1, 0, 0, true},
      {"the newer image takes the kernel path",
       {"halberdproapp.299", "halberdprocore.211"},
       0,
       0,
       1,
       0,
       true},
      {"one failure, the second attempt after a reset", {"halberdproapp.212"}, 1, 2, 0, 1, true},
      {"two failures", {"halberdproapp.212"}, 2, 2, 0, 1, false},
      {"not newer", {"halberdproapp.210"}, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart_library();
    // A small but well-formed image: one record of 64 bytes and its terminator. The writers are
    // fakes, so its content never reaches a device.
    const std::string image = kvimage::terminated(kvimage::srecord(3, 0x00001000, Bytes(64, 0x5A)));
    for (const std::string& f : c.files) {
      const std::string path = support.path() + "/" + f;
      ASSERT_TRUE(kvimage::write_image(path, image, kvimage::Mode::plain));
      // Sets the permissions explicitly, so they do not depend on the umask of whoever runs the
      // tests.
      ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    }
    kvemu::sap::ProgrammerConfig config;
    config.firmware_version = "2.10";
    // Type 0 selects the "halberdpro" names, which the files of the table match.
    config.device_type = 0;
    open_programmer(config, "12", 101);
    ProgrammerWriters writers;
    writers.failing_writes = c.failing_writes;
    // The fakes must be installed before RESET_CABLE, since the contact starts the update by
    // itself. They are removed at the end of each row, before the writers object goes away.
    const kv::probe::ScopedFirmwareWriters installed(writers);
    // The model belongs to the fixture and keeps counting across the rows, so only the difference
    // belongs to this row.
    const int resets_before = model.resets();
    kv::probe::RESET_CABLE();
    EXPECT_EQ(writers.image_writes, c.image_writes);
    EXPECT_EQ(writers.kernel_updates, c.kernel_updates);
    EXPECT_EQ(model.resets() - resets_before, c.resets);
    EXPECT_EQ(kv::probe::probe_update_performed(), c.updated);
    // One failure is forgiven through the reset and the retry. The second one ends the attempts,
    // so the row with two failures shows two writes but only one reset.
    EXPECT_EQ(kv::probe::firmware_update_given_up(), c.failing_writes >= 2);
    // The logic update follows only a successful image or kernel update. It is skipped after
    // giving up and when there was nothing newer.
    EXPECT_EQ(writers.logic_updates, c.updated ? 1 : 0);
    // The support folder is shared by the rows, and a leftover newer image would start an update
    // in the "not newer" row.
    for (const std::string& f : c.files) std::remove((support.path() + "/" + f).c_str());
  }
}

}  // namespace
}  // namespace probetest
