// The probe link as the programming library builds it: its connection
// settings through the host's store, the handshake test, the port list text
// and driver kinds over emulated USB probes, and the link's small helpers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kv/command_exception.h"
#include "kv/ethernet/ethernet.h"
#include "kv/host_record_binding.h"
#include "kv/host_records.h"
#include "kv/probe/command_batch.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/prog/link/cable_helpers.h"
#include "kv/prog/link/command_batch_helpers.h"
#include "kv/prog/link/port_selection.h"
#include "kv/prog/link/probe_link_commands.h"
#include "kv/prog/programming_library.h"
#include "kv/prog/session_state.h"
#include "kv/sap/sap_commands.h"
#include "kv/sap/sapinterface.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/temp_dir.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/pci_delays.h"
#include "kv/transport/port_names.h"
#include "kv/transport/port_table.h"
#include "kvemu/probe/probe_model.h"
#include "kvemu/sap/programmer_model.h"
#include "kvemu/sap/udp_programmer.h"
#include "transport_fixture.h"

namespace kvtest {
namespace {

using kv::transport::connection_settings;

// Runs on the fully assembled programming library, with settings kept in the sandbox host's store.
// The library holds a pointer to record, so the destructor takes it back before the member is
// destroyed. No port is open at the start; a test that needs one plugs a device or starts a
// server, rebuilds the port table and then opens the port.
class ProbeLinkTest : public TransportTest {
 protected:
  ProbeLinkTest() {
    kv::prog::assemble_programming_library();
    kv::prog::set_interface_record(&record);
  }
  ~ProbeLinkTest() override { kv::prog::set_interface_record(nullptr); }

  // Most connection keys live in STARTUP, hence the default; the trim keys use KVDEBUG and the
  // support address uses PORT.
  void store(const std::string& key, const std::string& value, const std::string& section = "STARTUP") {
    sandbox.host.set_setting(section, key, value);
  }
  // A missing key comes back as a visible marker, so it cannot be mistaken for a key stored with
  // an empty value.
  std::string stored(const std::string& key, const std::string& section = "STARTUP") {
    return sandbox.host.setting(section, key).value_or("<absent>");
  }

  // Looks for part of a line in all host output so far, not only in what the latest step produced.
  bool shown(const std::string& text) const {
    for (const std::string& line : sandbox.host.output())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  static constexpr const char* kContactFailed =
      "Could not contact Kelvane Hardware Interface. Check Power and Connections.";
  vesk_data_struct record{};
};

// Loading applies the kind's offset first and then moves a class base to its first port; saving
// takes the offset off again. Kind 5 adds 60: stored 40 becomes 100, a base, and loads as 101,
// which saves as 41. Kind 6 adds 80: 100 becomes 180, loads as 181 and saves as 101. Kind 1 adds
// nothing. A saved value is thus no longer a base, and 41 with kind 5 loads and saves unchanged.
TEST_F(ProbeLinkTest, StoredPortsMoveByKindAndClassBaseAndSaveBack) {
  struct Case {
    int kind;
    int stored_port;
    int loaded;
    int saved;
  };
  const std::vector<Case> cases = {
      {5, 40, 101, 41},   {6, 100, 181, 101}, {1, 0, 1, 1},       {1, 10, 11, 11},    {1, 20, 21, 21},
      {1, 40, 41, 41},    {1, 100, 101, 101}, {1, 120, 121, 121}, {1, 160, 161, 161}, {1, 180, 181, 181},
      {1, 190, 191, 191}, {1, 22, 22, 22},    {5, 41, 101, 41},   {6, 41, 121, 41},
  };
  for (const Case& c : cases) {
    store("interface_selection", std::to_string(c.kind));
    store("PORT", std::to_string(c.stored_port));
    // Saving also writes the port name, so it is emptied for each case and no case inherits the
    // name of the one before.
    store("PORT_NAME_STRING", "");
    kv::transport::load_connection_settings();
    EXPECT_EQ(connection_settings().port_number, c.loaded) << "kind " << c.kind << " port " << c.stored_port;
    kv::transport::save_connection_settings();
    EXPECT_EQ(stored("PORT"), std::to_string(c.saved)) << "kind " << c.kind << " port " << c.stored_port;
  }
}

// Two sorts of fallback are told apart. An unreadable port becomes 21, an absent
// interface_selection becomes 1 and an empty delay count becomes 0. The debug mode and the
// power-up delay instead keep the value already held, which is why both are set before the load.
TEST_F(ProbeLinkTest, MissingOrBadKeysTakeTheirDefaults) {
  store("PORT", "twenty");
  store("IO_DELAY_CNT", "");
  connection_settings().debug_mode = kv::transport::kDebugModeJtag;
  connection_settings().tethra_powerupdelay = 777;
  kv::transport::load_connection_settings();
  EXPECT_EQ(connection_settings().port_number, 21);
  EXPECT_EQ(connection_settings().interface_selection, 1);
  EXPECT_EQ(connection_settings().io_delay_cnt, 0);
  EXPECT_EQ(connection_settings().debug_mode, kv::transport::kDebugModeJtag) << "no USE_SWD keeps the mode";
  EXPECT_EQ(connection_settings().tethra_powerupdelay, 777u);
  store("USE_SWD", "0");
  // SWD is set first so that the stored 0 has something to change; otherwise the JTAG result could
  // be the value left from before.
  connection_settings().debug_mode = kv::transport::kDebugModeSwd;
  kv::transport::load_connection_settings();
  EXPECT_EQ(connection_settings().debug_mode, kv::transport::kDebugModeJtag);
}

// Saves, wipes the live settings, loads, and then saves again. The first comparison shows that
// each value survives the store, the second that the stored text itself is stable, so repeated
// saves do not drift. s is a reference to the live settings and stays valid through the wipe.
TEST_F(ProbeLinkTest, SaveThenLoadKeepsEveryKeyTheSaveWrites) {
  auto& s = connection_settings();
  s.cpu_target_type_name = "ARM Cortex-M4";
  s.use_halberdpro_relays = 1;
  s.halberdpro_poweroffonexit = 1;
  s.halberdpro_currentvoltage = 33;
  s.halberdpro_powerdowndelay = 400;
  s.halberdpro_powerupdelay = 500;
  s.tethra_powerdowndelay = 600;
  s.tethra_powerupdelay = 700;
  s.debug_mode = kv::transport::kDebugModeJtag;
  s.io_delay_cnt = 9;
  s.reset_delay = 120;
  // Port 21 with kind 1 has no offset and is no class base, so the port comes back as it went in.
  s.port_number = 21;
  s.interface_selection = 1;
  // Seven different values, so two frequency keys swapped between save and load would show up.
  kv::transport::settings_pci_delays() = {7, 6, 5, 4, 3, 2, 1};
  kv::transport::save_connection_settings();
  const std::vector<std::string> keys = {"CPUTARGETTYPENAME",
                                         "USE_HALBERDPRO_RELAYS",
                                         "HalberdPro_poweroffonexit",
                                         "HalberdPro_currentvoltage",
                                         "HalberdPro_PowerDownDelay",
                                         "HalberdPro_PowerUpDelay",
                                         "Tethra_PowerDownDelay",
                                         "Tethra_PowerUpDelay",
                                         "USE_SWD",
                                         "IO_DELAY_CNT",
                                         "FREQ_FX",
                                         "FREQ_NORMAL",
                                         "FREQ_KESSUM",
                                         "FREQ_HALBERD",
                                         "FREQ_QUIVER",
                                         "FREQ_SKERRIT",
                                         "FREQ_LUMET",
                                         "RESET_DELAY",
                                         "PORT",
                                         "PORT_NAME_STRING",
                                         "interface_selection",
                                         "SHOWDIALOG"};
  // The text of the first save is kept here, before the second save overwrites the same keys.
  std::vector<std::string> written;
  for (const std::string& key : keys) written.push_back(stored(key));

  // Both tables are cleared, so what the checks below find can only have come from the store.
  s = kv::transport::ConnectionSettings{};
  kv::transport::settings_pci_delays() = {};
  kv::transport::load_connection_settings();
  EXPECT_EQ(s.cpu_target_type_name.str(), "ARM Cortex-M4");
  EXPECT_EQ(s.use_halberdpro_relays, 1);
  EXPECT_EQ(s.halberdpro_poweroffonexit, 1);
  EXPECT_EQ(s.halberdpro_currentvoltage, 33u);
  EXPECT_EQ(s.halberdpro_powerdowndelay, 400u);
  EXPECT_EQ(s.halberdpro_powerupdelay, 500u);
  EXPECT_EQ(s.tethra_powerdowndelay, 600u);
  EXPECT_EQ(s.tethra_powerupdelay, 700u);
  EXPECT_EQ(s.debug_mode, kv::transport::kDebugModeJtag);
  EXPECT_EQ(s.io_delay_cnt, 9);
  EXPECT_EQ(s.reset_delay, 120);
  EXPECT_EQ(kv::transport::settings_pci_delays(), (kv::transport::pci_delay_structure{7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(kv::transport::get_pci_delays(), kv::transport::settings_pci_delays())
      << "the load makes them current";
  kv::transport::save_connection_settings();
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(stored(keys[i]), written[i]) << keys[i];
  EXPECT_EQ(stored("SHOWDIALOG"), "1");
}

// These keys are read at load and left alone at save. The record and the settings are changed
// after the load, and the stored text must still be the original, so a trim choice altered during
// a session does not become permanent. The reference frequency is stored in hundredths: 1234 gives
// 12.34.
TEST_F(ProbeLinkTest, TrimKeysFillTheRecordAndAreNeverWritten) {
  const std::vector<std::pair<std::string, std::string>> debug_keys = {
      {"PARTITION_PARAM", "4660"},
      {"DO_PARTITIONING", "1"},
      {"DOTRIM", "2"},
      {"CUSTOM_TRIM", "3"},
      {"VESK_TRIM_OVERRIDE_REFERENCE_FREQUENCY", "1234"}};
  for (const auto& [key, value] : debug_keys) store(key, value, "KVDEBUG");
  store("user_specified_daisy_chain", "1");
  store("jtag_numbits_pre_ir", "8");
  store("jtag_tap_num", "2");
  kv::transport::load_connection_settings();
  EXPECT_EQ(record.partition_param, 4660);
  EXPECT_EQ(record.do_partitioning, 1);
  EXPECT_EQ(record.do_trim, 2);
  EXPECT_EQ(record.custom_trim, 3);
  EXPECT_EQ(kv::long_double_of(record.trim_reference_frequency), 1234 / 100.0L);
  EXPECT_TRUE(connection_settings().user_specified_daisy_chain);
  EXPECT_EQ(connection_settings().jtag_numbits_pre_ir, 8);

  record.partition_param = 1;
  record.do_trim = 9;
  connection_settings().jtag_tap_num = 5;
  kv::transport::save_connection_settings();
  for (const auto& [key, value] : debug_keys) EXPECT_EQ(stored(key, "KVDEBUG"), value) << key;
  EXPECT_EQ(stored("user_specified_daisy_chain"), "1");
  EXPECT_EQ(stored("jtag_tap_num"), "2");
}

// With no stored key the held value still passes through whole hundredths and is cut, not rounded:
// 12.349 becomes 1234 hundredths and then 12.34, where rounding would give 12.35.
TEST_F(ProbeLinkTest, MissingTrimFrequencyKeepsTheHeldValueInHundredths) {
  record.trim_reference_frequency = kv::extended_float_of(12.349L);
  kv::transport::load_connection_settings();
  EXPECT_EQ(kv::long_double_of(record.trim_reference_frequency), 1234 / 100.0L);
}

// Port 41 is a network port, so it needs an address for a name. Without a stored name it takes the
// IP key of the PORT section; a stored PORT_NAME_STRING wins over that key, which is still present
// for the second load.
TEST_F(ProbeLinkTest, NetworkPortWithoutNameTakesTheSupportFolderAddress) {
  store("PORT", "41");
  store("IP", "127.0.0.1", "PORT");
  kv::transport::load_connection_settings();
  EXPECT_EQ(connection_settings().port_name.str(), "127.0.0.1");
  store("PORT_NAME_STRING", "127.0.0.2");
  kv::transport::load_connection_settings();
  EXPECT_EQ(connection_settings().port_name.str(), "127.0.0.2");
}

// The error is set by hand with no port open, which shows that HS_GOOD needs no live link to end
// the step with its exception and code.
TEST_F(ProbeLinkTest, LostHandshakeWithoutAPortEndsTheStepWith45) {
  kv::probe::set_HS_ERROR(1);
  EXPECT_THROW(kv::probe::HS_GOOD(), kv::CommandException);
  EXPECT_EQ(kv::prog::programming_error_code(), 45);
}

// A port can be listed under several names. Its lines are gathered by their PortNum mark: the
// first must be unmarked and each later one must end in [DUPLICATE].
TEST_F(ProbeLinkTest, PortListTextMarksFurtherNamesOfEachPort) {
  plug_probe("USB-TH-ARM", "SER1");
  plug_probe("USB-TH-ARM", "SER 2");
  rebuild();
  const std::vector<std::string> lines = kv::prog::build_port_list_text();
  std::vector<std::string> of_first, of_second;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("INTERFACE=USBTETHRA      ", 0), 0u) << line;
    if (line.find("[PortNum=21]") != std::string::npos) of_first.push_back(line);
    if (line.find("[PortNum=22]") != std::string::npos) of_second.push_back(line);
  }
  ASSERT_FALSE(of_first.empty());
  ASSERT_FALSE(of_second.empty());
  for (const auto* port : {&of_first, &of_second}) {
    EXPECT_EQ(port->front().find("[DUPLICATE]"), std::string::npos) << port->front();
    for (std::size_t i = 1; i < port->size(); ++i)
      EXPECT_TRUE((*port)[i].ends_with("[DUPLICATE]")) << (*port)[i];
  }
  // The probes' order on the bus is the stand-in's: find the one whose serial has a blank.
  const bool blank_first = of_first.front().find("SER 2") != std::string::npos;
  // The port number has to follow the swap too, since the expected text contains both the
  // description and the number of that port.
  const std::string& plain = blank_first ? of_second.front() : of_first.front();
  const std::string& blank = blank_first ? of_first.front() : of_second.front();
  const int plain_port = blank_first ? 22 : 21;
  // The interface column is 25 wide, 19 characters and 6 blanks, so the parameter starts at 25.
  // The parameter column is 30 wide before the semicolon: PORT=SER1 has 9 characters and takes 21
  // blanks. The quoted PORT=SER 2 has 12 and takes 18, so quoting does not shift the column.
  EXPECT_EQ(plain.substr(25), std::string("PORT=SER1").append(21, ' ') + "; " +
                                  kv::transport::get_port_description(plain_port).str() +
                                  "[PortNum=" + std::to_string(plain_port) + "]");
  EXPECT_EQ(blank.substr(25, 32), "\"PORT=SER 2\"                  ; ")
      << "a blank quotes the whole parameter";
}

// Both probes are on the device list and none is on FTDI, so numbers 1 and 2 answer WD and 3,
// beyond the count, answers none. Number 0 names no probe; it does not exceed the FTDI count of 0
// and answers as FTDI.
TEST_F(ProbeLinkTest, DriverKindCountsFtdiThenDeviceListThenLibrary) {
  using kv::transport::usbtethra_type_type;
  plug_probe("USB-TH-ARM", "A1");
  plug_probe("USB-TH-ARM", "A2");
  rebuild();
  ASSERT_EQ(kv::transport::usb_probe_count(), 2);
  ASSERT_EQ(kv::transport::usb_probe_ftdi_count(), 0);
  EXPECT_EQ(kv::prog::usb_probe_driver_kind(1), usbtethra_type_type::Usbtethra_WD);
  EXPECT_EQ(kv::prog::usb_probe_driver_kind(2), usbtethra_type_type::Usbtethra_WD);
  EXPECT_EQ(kv::prog::usb_probe_driver_kind(3), usbtethra_type_type::Usbtethra_none);
  EXPECT_EQ(kv::prog::usb_probe_driver_kind(0), usbtethra_type_type::UsbTethra_FTDI);
}

// The image names of the contacted programmer: the emulated programmer on
// UDP loopback answers each contact with the model code it is given. (It
// speaks no probe packets, so the cable reset's link set-up is not run.)
TEST_F(ProbeLinkTest, ProgrammerContactSetsTheImageNamesOfItsModel) {
  kvemu::sap::ProgrammerModel model;
  kvemu::sap::UdpProgrammer server(model);
  // The server's own port number has to be configured before port 41 is opened, so that the
  // contact reaches this server on loopback.
  kv::ethernet::set_configured_device_port(server.port());
  rebuild();
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(41));
  struct Case {
    std::int32_t model;
    std::vector<std::string> names;  // kernel, three patterns
  };
  // Codes 2 and 7 share one set of names, and so do 1 and 3. Code 254 has its own patterns but the
  // same kernel as 7, and 255 gets the bad-name text in all four places. Each contact must replace
  // the names of the model before it.
  const std::vector<Case> cases = {
      {0, {"qorkernelen2", "halberdproens.???", "halberdproens.???", "halberdproen2.???"}},
      {7, {"zadkernelen2", "halberdsap7ens.???", "halberdsap7ens.???", "halberdsap7en2.???"}},
      {2, {"zadkernelen2", "halberdsap7ens.???", "halberdsap7ens.???", "halberdsap7en2.???"}},
      {1, {"vimkernelen2", "halberdmaxens.???", "halberdmaxens.???", "halberdmaxen2.???"}},
      {3, {"vimkernelen2", "halberdmaxens.???", "halberdmaxens.???", "halberdmaxen2.???"}},
      {254, {"zadkernelen2", "halberdsap254ens.???", "halberdsap254ens.???", "halberdsap254en2.???"}},
      {255, {"xxxbadxxx", "xxxbadxxx", "xxxbadxxx", "xxxbadxxx"}},
  };
  for (const Case& c : cases) {
    kvemu::sap::ProgrammerConfig config;
    config.device_type = c.model;
    config.silent_requests_after_reset = 0;
    model.set_config(config);
    // The contact is repeated on the same open port; only the model's configuration changes
    // between cases.
    kv::probe::contact_probe();
    ASSERT_TRUE(kv::probe::hs_error_good()) << c.model;
    const auto& names = kv::probe::programmer_image_base_names();
    EXPECT_EQ((std::vector<std::string>{names.kernel.str(), names.pattern1.str(), names.pattern2.str(),
                                        names.pattern3.str()}),
              c.names)
        << "model " << c.model;
  }
  // Checked once after the loop, since the search covers the output of all the contacts.
  EXPECT_FALSE(shown(kContactFailed));
}

// The programmer link reset and the word write on the emulated programmer
// over UDP loopback.
TEST_F(ProbeLinkTest, ProgrammerLinkResetReadsTheVersionAndWritesNoProbeWord) {
  kvemu::sap::ProgrammerModel model;
  kvemu::sap::ProgrammerConfig config;
  config.firmware_version = "3.07";
  config.silent_requests_after_reset = 0;
  model.set_config(config);
  kvemu::sap::UdpProgrammer server(model);
  kv::ethernet::set_configured_device_port(server.port());
  rebuild();
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(41));
  // The time-out is set and saved before the reset, which must hand back this saved value when it
  // is done.
  kv::sap::set_sap_timeout(1500);
  kv::sap::save_sap_timeout();
  // The revisions are zeroed first, so the 3 and 7 found afterwards must have been read from the
  // firmware text 3.07.
  kv::probe::set_interface_revisions(0, 0);
  kv::testing::CapturingLogSink log;
  kv::prog::RESET_HALBERDPRO();
  EXPECT_EQ(kv::probe::interface_major_rev(), 3);
  EXPECT_EQ(kv::probe::interface_minor_rev(), 7);
  EXPECT_EQ(kv::sap::get_sap_timeout(), 1500u) << "the saved time-out is back";
  EXPECT_EQ(model.resets(), 0) << "only a serial programmer is reset";
  EXPECT_TRUE(logged(log.lines(), "RESET_HALBERDPRO"));
  EXPECT_TRUE(logged(log.lines(), "HALBERDPRO_INITIALIZATION"));

  // The requests of the reset are cleared, so an empty list afterwards means that the word write
  // sent nothing. On a programmer link the write is refused with a log line giving the address in
  // eight hex digits, and it does not throw.
  model.clear_requests();
  kv::prog::WRITE_CABLE_WORD(0x1234, 0xBEEF);
  EXPECT_TRUE(model.requests().empty());
  EXPECT_TRUE(logged(log.lines(), "WRITE_CABLE_WORD(00001234) - ERROR UNSUPPORTED" + std::string(32, '!')));
}

// Probe packets that reach a programmer on USB go to the probe it carries:
// sub-command plus offset and the arguments as the probe's escape-7 command,
// its reply data with the acknowledge at the end.
class ProbeBehindProgrammer final : public kvemu::sap::PacketTypeHandler {
 public:
  // The first packet byte less the offset is the sub-command: a packet of offset plus 5 followed
  // by 1 becomes the escape byte, 5, 1. The probe answers with its acknowledge first, so the reply
  // is turned by one place: ack, d0, d1 becomes d0, d1, ack. An empty packet has no first byte to
  // take and gets no reply.
  std::optional<std::vector<std::uint8_t>> handle(std::uint8_t,
                                                  std::span<const std::uint8_t> packet) override {
    if (packet.empty()) return std::nullopt;
    std::vector<std::uint8_t> command{
        kv::probe::kProbeEscapeControl,
        static_cast<std::uint8_t>(packet[0] - kv::probe::kDefaultProbeCommandOffset)};
    command.insert(command.end(), packet.begin() + 1, packet.end());
    auto reply = probe.handle_request(command);
    // A missing or empty reply is passed on as it is, because the rotation needs at least one
    // byte.
    if (!reply || reply->empty()) return reply;
    std::rotate(reply->begin(), reply->begin() + 1, reply->end());
    return reply;
  }
  kvemu::ProbeModel probe;
};

// Requests travel through three layers: the USB device hands its payload to Payloads, that passes
// it to the programmer model, and the model sends packets of the probe type on to packets. Tests
// can thus inspect both the programmer's requests and the state of the probe behind it.
class ProgrammerCableReset : public ProbeLinkTest {
 protected:
  // A USB programmer whose identification's second word is its kind: 12 the
  // programmer proper (port 101), 3 an on-board interface (port 181).
  void open(const std::string& kind, std::uint16_t port) {
    // The kind becomes the second field of the identity text and decides which port the device
    // gets, so kind and port must be passed as a matching pair. The handlers are attached before
    // the rebuild and the opening, so the device can answer from the first request.
    auto device = plug(0x01, "Kelvane," + kind + ",P1,Rev C");
    device->set_payload_handler(std::make_shared<Payloads>(model));
    model.attach(kv::probe::kDefaultProbePacketType, packets);
    rebuild();
    ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(port));
    // Makes sure the link is treated as a programmer; a direct probe link would start a batch at
    // reset and take another path.
    ASSERT_EQ(kv::probe::probe_transport_kind(), kv::transport::TransportKind::programmer);
  }
  // Looks for a query whose command is exactly the single byte '7', among all requests the model
  // has recorded and not cleared.
  bool configuration_asked() const {
    for (const auto& r : model.requests())
      if (r.packet_type == kv::sap::kSapPacketQuery && r.command == std::vector<std::uint8_t>{'7'})
        return true;
    return false;
  }

  // The first payload byte is the packet type and the rest is the command. An empty payload has no
  // type and gets no reply. The model is held by reference, so it must live as long as requests
  // can arrive.
  class Payloads final : public kvemu::FramePayloadHandler {
   public:
    explicit Payloads(kvemu::sap::ProgrammerModel& model) : model_(model) {}
    std::optional<std::vector<std::uint8_t>> handle_request(std::span<const std::uint8_t> payload) override {
      if (payload.empty()) return std::nullopt;
      return model_.handle(payload[0], payload.subspan(1)).reply;
    }

   private:
    kvemu::sap::ProgrammerModel& model_;
  };

  kvemu::sap::ProgrammerModel model;
  std::shared_ptr<ProbeBehindProgrammer> packets = std::make_shared<ProbeBehindProgrammer>();
};

// Two resets on one open port, first with a full configuration and then with a shortened one. In
// between, the batch helpers are called on this link and must add no request.
TEST_F(ProgrammerCableReset, AnOnBoardInterfaceHasItsConfigurationRead) {
  kvemu::sap::ProgrammerConfig config;
  config.firmware_version = "1.05";
  config.words[0] = 0x4C554D31;
  // Words 0 and 15 are set to different values, so the comparison of the whole array also covers
  // the far end of the reply.
  config.words[15] = 0x0000BEEF;
  model.set_config(config);
  open("3", 181);
  kv::probe::RESET_CABLE();
  ASSERT_TRUE(kv::probe::hs_error_good());
  EXPECT_TRUE(configuration_asked());
  EXPECT_EQ(kv::sap::device_configuration(), config.words);
  EXPECT_EQ(packets->probe.observed().swd, true) << "the link set-up ran";
  EXPECT_FALSE(kv::probe::probe_command_batch_active()) << "a programmer link batches nothing";
  const std::size_t before = model.requests().size();
  kv::prog::batch_append_command(0);
  kv::prog::flush_command_batch_usb();
  kv::prog::end_command_batch();
  EXPECT_EQ(model.requests().size(), before) << "the batch helpers send nothing here";

  // 60 bytes hold fifteen 32-bit words, one too few to include word 15. The result must be all
  // default words, neither the fifteen that arrived nor the set kept from the first reset.
  config.words_reply_bytes = 60;
  model.set_config(config);
  kv::probe::RESET_CABLE();
  EXPECT_TRUE(kv::probe::hs_error_good()) << "a configuration cut short fails nothing else";
  EXPECT_EQ(kv::sap::device_configuration(), kv::sap::DeviceWords{}) << "and is not kept";
}

// The counterpart of the on-board case: kind 12 on port 101 goes through the same reset and
// reaches the probe's link set-up, but sends no configuration query.
TEST_F(ProgrammerCableReset, TheProgrammerProperHasNoConfigurationRead) {
  open("12", 101);
  kv::probe::RESET_CABLE();
  ASSERT_TRUE(kv::probe::hs_error_good());
  EXPECT_FALSE(configuration_asked());
  EXPECT_EQ(packets->probe.observed().swd, true) << "the link set-up ran";
}

TEST_F(ProbeLinkTest, NetworkPortsAreFoundByNameAndAddedOnRequest) {
  using kv::prog::NetworkPortList;
  rebuild();
  std::uint16_t port = 7;
  kv::prog::find_network_port("10.9.8.7", port, false, NetworkPortList::programmers);
  EXPECT_EQ(port, 7) << "not found, not added: the port stays";
  kv::prog::find_network_port("  ", port, true, NetworkPortList::programmers);
  EXPECT_EQ(port, 7) << "an empty name is never added";
  kv::prog::find_network_port(" 10.9.8.7 ", port, true, NetworkPortList::programmers);
  EXPECT_EQ(port, 41);
  kv::prog::find_network_port("10.9.8.7", port, false, NetworkPortList::trace_probes);
  EXPECT_EQ(port, 121) << "the address went into both lists";
  kv::prog::find_network_port("10.9.8.6", port, true, NetworkPortList::programmers);
  EXPECT_EQ(port, 42);
  // Back to the untouched mark, so 41 must come from the lookup, which also shows that the second
  // address did not displace the first.
  port = 7;
  kv::prog::find_network_port("10.9.8.7", port, false, NetworkPortList::programmers);
  EXPECT_EQ(port, 41);
}

// The code counts only when another comma follows it: "Kelvane,12" gives 255, just as the
// non-numeric "ab" does. A different maker field gives 99 whatever its number is. Code 0 is a
// valid code and not a failure.
TEST(ProgrammerIdentity, ModelNameByCodeOfTheIdentityText) {
  struct Case {
    std::string identity;
    int code;
  };
  const std::vector<Case> cases = {{"Kelvane,12,SN99,REV A", 12},
                                   {"Kelvane,12", 255},
                                   {"Kelvane,ab,SN1", 255},
                                   {"Other,12,SN1", 99},
                                   {"Kelvane,0,x", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(kv::prog::model_name_from_identity(c.identity).str(),
              kv::transport::halberd_model_name(c.code).str())
        << c.identity;
}

// In bits 0x1234 is 0001 0010 0011 0100; read backwards that is 0010 1100 0100 1000, or 0x2C48.
// The loop samples words in steps of 0x1357 and checks that reversing twice gives the word back.
TEST(BitReversal, ReversesAllSixteenBits) {
  EXPECT_EQ(kv::prog::reverse_bits16(0x0001), 0x8000);
  EXPECT_EQ(kv::prog::reverse_bits16(0x1234), 0x2C48);
  EXPECT_EQ(kv::prog::reverse_bits16(0x8000), 0x0001);
  for (std::uint32_t w = 0; w < 0x10000; w += 0x1357)
    EXPECT_EQ(kv::prog::reverse_bits16(kv::prog::reverse_bits16(static_cast<std::uint16_t>(w))), w);
}

// Expected values from Python: binascii.crc_hqx(text, 0) equals the file's
// value over text followed by two zero bytes (the augmented form).
TEST(FileCrc16, MatchesTheAugmentedCcittCrc) {
  kv::testing::TempDir dir;
  struct Case {
    std::string text;
    std::uint16_t crc_hqx;
  };
  const std::vector<Case> cases = {{"abc", 0x9DD6}, {"123456789", 0x31C3}, {"RE\r\nCM x\r\n", 0xB02A}};
  for (const Case& c : cases) {
    const std::string path = dir.write_file("aug.txt", c.text + std::string(2, '\0'));
    std::uint16_t crc = 1;
    EXPECT_FALSE(kv::prog::file_crc16(crc, path)) << "no end-of-text byte and check value";
    EXPECT_EQ(crc, c.crc_hqx) << c.text;
  }
}

// The byte 0x1A ends the text, and the two bytes after it hold the CRC, low byte first: E4 1E
// stands for 0x1EE4. A wrong or incomplete value answers false but still delivers the computed
// CRC, and bytes after the check value are ignored.
TEST(FileCrc16, ChecksTheStoredValueAfterTheEndOfText) {
  kv::testing::TempDir dir;
  struct Case {
    std::string name;
    std::string bytes;
    bool matches;
    std::uint16_t crc;
  };
  // The lengths are given explicitly because the last case contains zero bytes, at which a plain
  // string literal would be cut off.
  const std::vector<Case> cases = {
      {"good", std::string("abc\x1a\xe4\x1e", 6), true, 0x1EE4},
      {"wrong value", std::string("abc\x1a\xe5\x1e", 6), false, 0x1EE4},
      {"one check byte", std::string("abc\x1a\xe4", 5), false, 0x1EE4},
      {"text after the check bytes", std::string("abc\x1a\xe4\x1e more", 11), true, 0x1EE4},
      {"empty text", std::string("\x1a\x00\x00", 3), true, 0},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write_file(c.name + ".alg", c.bytes);
    // The start value differs from each expected CRC, including the 0 of the empty text, so an
    // unwritten result would be noticed.
    std::uint16_t crc = 0xFFFF;
    EXPECT_EQ(kv::prog::file_crc16(crc, path), c.matches) << c.name;
    EXPECT_EQ(crc, c.crc) << c.name;
  }
  std::uint16_t crc = 0;
  // A file that cannot be opened throws, which keeps it apart from the false of a failed check.
  EXPECT_THROW(kv::prog::file_crc16(crc, dir.file("absent.alg")), std::ios_base::failure);
}

// Expected values from Python's datetime (1970-01-01 plus the seconds).
TEST(DateConversion, UnixTimesSplitAsPythonDatetime) {
  struct Case {
    std::int32_t seconds;
    kv::prog::DateAndTime expected;
  };
  const std::vector<Case> cases = {
      {0, {{1970, 1, 1}, 0, 0, 0}},
      {86399, {{1970, 1, 1}, 23, 59, 59}},
      {86400, {{1970, 1, 2}, 0, 0, 0}},
      {951782400, {{2000, 2, 29}, 0, 0, 0}},
      {1709164799, {{2024, 2, 28}, 23, 59, 59}},
      {2147483647, {{2038, 1, 19}, 3, 14, 7}},
      {-1, {{1969, 12, 31}, 23, 59, 59}},
      {-86401, {{1969, 12, 30}, 23, 59, 59}},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::prog::unix_time_to_date_time(c.seconds), c.expected) << c.seconds;
}

// Day 0 is 1899-12-30 and the time is the fraction of a day, so noon on that day is 0.5. The date
// 2000-02-29 lies 11016 days after 1970-01-01: 25569 + 11016 = 36585, plus 0.25 for six hours and
// 0.5 / 86400 for the 500 milliseconds.
TEST(DateConversion, DateTimeValueCountsDaysFrom1899) {
  EXPECT_DOUBLE_EQ(kv::prog::date_time_value({{1970, 1, 1}, 0, 0, 0}, 0), 25569.0);
  EXPECT_DOUBLE_EQ(kv::prog::date_time_value({{1899, 12, 30}, 12, 0, 0}, 0), 0.5);
  EXPECT_DOUBLE_EQ(kv::prog::date_time_value({{2000, 2, 29}, 6, 0, 0}, 500), 36585.25 + 0.5 / 86400);
  // This value comes from the machine's clock, so it is checked against a lower bound and not for
  // equality.
  const double now = kv::prog::now_with_milliseconds();
  EXPECT_GT(now, 46000.0) << "after 2025";
}

}  // namespace
}  // namespace kvtest
