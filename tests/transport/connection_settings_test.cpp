// Loading and saving the connection settings through the host's store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/transport/constdat.h"
#include "kv/transport/pci_delays.h"
#include "kv/transport/transport_hooks.h"
#include "transport_fixture.h"

namespace kvtest {
namespace {

class ConnectionSettingsTest : public TransportTest {
 protected:
  void store(const std::string& key, const std::string& value, const std::string& section = "STARTUP") {
    sandbox.host.set_setting(section, key, value);
  }
  // A missing key gives a marker text, so it is not mistaken for a key stored with an empty value.
  std::string stored(const std::string& key, const std::string& section = "STARTUP") {
    return sandbox.host.setting(section, key).value_or("<absent>");
  }
  kv::transport::ConnectionSettings& settings() { return kv::transport::connection_settings(); }
};

TEST_F(ConnectionSettingsTest, EmptyStoreLoadsTheDefaults) {
  kv::transport::load_connection_settings();
  EXPECT_EQ(settings().port_number, 21);
  EXPECT_EQ(settings().interface_selection, 1);
  EXPECT_EQ(settings().trace_buffer_size, 0x20000u);
  EXPECT_EQ(settings().debug_mode, kv::transport::kDebugModeSwd);
  EXPECT_EQ(settings().io_delay_cnt, 0) << "absent IO_DELAY_CNT reads as 0, not the back end's 1";
  // Loading fills the delays of the settings and also makes them the current ones, so both are
  // checked.
  EXPECT_EQ(kv::transport::settings_pci_delays(), (kv::transport::pci_delay_structure{4, 0, 0, 3, 3, 1, 0}));
  EXPECT_EQ(kv::transport::get_pci_delays(), kv::transport::settings_pci_delays());
}

TEST_F(ConnectionSettingsTest, StoredPortsMoveByKindAndRangeStartAndSaveBack) {
  struct Case {
    int kind;
    std::string stored_port;
    int loaded;
    std::string saved;
  };
  // For kind 5 the loaded port lies 60 above the stored one (101 and 161), for kind 6 80 above (41
  // and 121), and saving takes that distance off again. A port at the start of a range moves up by
  // one and is saved that way: 20 becomes 21, and 40 of kind 6 loads as 121 and comes back as 41.
  const std::vector<Case> cases = {{5, "101", 161, "101"}, {6, "41", 121, "41"},   {1, "20", 21, "21"},
                                   {2, "190", 191, "191"}, {3, "40", 41, "41"},    {1, "0", 1, "1"},
                                   {4, "100", 101, "101"}, {7, "180", 181, "181"}, {6, "40", 121, "41"},
                                   {1, "10", 11, "11"}};
  for (const Case& c : cases) {
    store("interface_selection", std::to_string(c.kind));
    store("PORT", c.stored_port);
    // Saving writes PORT_NAME_STRING too, so it is emptied in each round; a stored name would
    // choose the port number, as the next test shows.
    store("PORT_NAME_STRING", "");
    kv::transport::load_connection_settings();
    EXPECT_EQ(settings().port_number, c.loaded) << "kind " << c.kind << " port " << c.stored_port;
    kv::transport::save_connection_settings();
    EXPECT_EQ(stored("PORT"), c.saved) << "kind " << c.kind << " port " << c.stored_port;
  }
}

TEST_F(ConnectionSettingsTest, NetworkPortWithoutNameTakesTheTypedAddress) {
  // The stored 45 does not survive the load. Without a stored name, the address under IP in the
  // section PORT becomes the port name, and the number follows from the place that name gets, 41
  // for the first one.
  store("PORT", "45");
  store("IP", "10.0.0.7", "PORT");
  kv::transport::load_connection_settings();
  EXPECT_EQ(settings().port_name.str(), "10.0.0.7");
  EXPECT_EQ(settings().port_number, 41) << "the typed address became the first programmer port";

  // This name is new, so it gets the next number, 42, although PORT still holds 45.
  store("PORT_NAME_STRING", "10.0.0.9");
  kv::transport::load_connection_settings();
  EXPECT_EQ(settings().port_name.str(), "10.0.0.9") << "a stored name wins over the IP key";
  EXPECT_EQ(settings().port_number, 42);
}

TEST_F(ConnectionSettingsTest, TraceBufferIndexMapsBothWays) {
  // From index 1 to 6 the size grows fourfold at each step, starting at 0x20000, so index 3 is
  // 0x20000 * 16 = 0x200000. The indexes outside that range load as the size of index 1.
  const std::vector<std::pair<std::string, std::uint32_t>> cases = {
      {"1", 0x20000},   {"2", 0x80000}, {"3", 0x200000}, {"4", 0x800000}, {"5", 0x2000000},
      {"6", 0x8000000}, {"9", 0x20000}, {"0", 0x20000},  {"-3", 0x20000}};
  for (const auto& [index, size] : cases) {
    store("Quiver_MaxBufferSize", index);
    kv::transport::load_connection_settings();
    EXPECT_EQ(settings().trace_buffer_size, size) << index;
    kv::transport::save_connection_settings();
    // Saving derives the index from the size in memory, so an index outside the range is replaced
    // by 1 in the store.
    const std::string expected = (index == "9" || index == "0" || index == "-3") ? "1" : index;
    EXPECT_EQ(stored("Quiver_MaxBufferSize"), expected);
  }
  settings().trace_buffer_size = 12345;
  kv::transport::save_connection_settings();
  EXPECT_EQ(stored("Quiver_MaxBufferSize"), "1");
}

TEST_F(ConnectionSettingsTest, TrimFrequencyIsStoredInHundredths) {
  kv::transport::InterfaceStateFields fields;
  // Loading writes into this record through the pointer registered below. Without a stored key the
  // record's own value is the default and still passes through whole hundredths: 12.345 becomes
  // 1234 and then 12.34. The stored 4800 further down loads as 48.0 in the same way.
  fields.trim_reference_frequency = 12.345L;
  kv::transport::set_interface_state_fields(&fields);
  kv::transport::load_connection_settings();
  EXPECT_DOUBLE_EQ(static_cast<double>(fields.trim_reference_frequency), 12.34)
      << "default: the record's value x100, truncated";

  store("VESK_TRIM_OVERRIDE_REFERENCE_FREQUENCY", "4800", "KVDEBUG");
  store("PARTITION_PARAM", "513", "KVDEBUG");
  store("DOTRIM", "1", "KVDEBUG");
  kv::transport::load_connection_settings();
  EXPECT_DOUBLE_EQ(static_cast<double>(fields.trim_reference_frequency), 48.0);
  EXPECT_EQ(fields.partition_param, 513);
  EXPECT_EQ(fields.do_trim, 1);
  kv::transport::save_connection_settings();
  EXPECT_EQ(stored("DOTRIM", "KVDEBUG"), "1") << "KVDEBUG keys are never written, only kept";
  EXPECT_EQ(stored("VESK_TRIM_OVERRIDE_REFERENCE_FREQUENCY", "KVDEBUG"), "4800");
}

TEST_F(ConnectionSettingsTest, LoadedValuesReachTheirOwnersAndSaveInOrder) {
  std::vector<std::string> chain;
  // The hooks note their calls in chain, so the comparison covers the order as well as the values:
  // the daisy-chain switch, then the pre-IR bits, then the number of taps.
  kv::transport::install_jtag_chain_hooks(
      {[&](bool on) { chain.push_back(on ? "daisy on" : "daisy off"); },
       [&](std::int32_t n) { chain.push_back("pre-ir " + std::to_string(n)); },
       [&](std::int32_t n) { chain.push_back("taps " + std::to_string(n)); }});
  store("user_specified_daisy_chain", "1");
  store("jtag_numbits_pre_ir", "5");
  store("jtag_tap_num", "2");
  store("USE_SWD", "0");
  store("FREQ_HALBERD", "7");
  store("CPUTARGETTYPENAME", "Cortex-M4");
  store("Connect", "1", "FRDBG");
  kv::transport::load_connection_settings();
  EXPECT_EQ(chain, (std::vector<std::string>{"daisy on", "pre-ir 5", "taps 2"}));
  EXPECT_EQ(settings().debug_mode, kv::transport::kDebugModeJtag);
  EXPECT_EQ(settings().frdbg_connect, 1);
  EXPECT_EQ(kv::transport::settings_pci_delays().HALBERD, 7);
  EXPECT_EQ(kv::transport::get_pci_delays().HALBERD, 7) << "the loaded codes are current";
  EXPECT_EQ(settings().cpu_target_type_name.str(), "Cortex-M4");

  // Taken before the save, so that only the writes of this save are compared.
  const std::size_t before = sandbox.host.write_calls().size();
  kv::transport::save_connection_settings();
  std::vector<std::string> keys;
  for (std::size_t i = before; i < sandbox.host.write_calls().size(); ++i)
    keys.push_back(sandbox.host.write_calls()[i].key);
  // The list is exact in content and order, so a key added to the save or moved within it has to
  // be changed here too. The daisy-chain, pre-IR, tap and Connect keys stored above are loaded but
  // not written back.
  const std::vector<std::string> expected = {"show_hstep_assembly_details_new",
                                             "eclipse_show_connection_assistant",
                                             "CPUTARGETTYPENAME",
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
                                             "Quiver_MaxBufferSize",
                                             "SHOWDIALOG"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(stored("USE_SWD"), "0");
  EXPECT_EQ(stored("FREQ_HALBERD"), "7");
  // This test never stored SHOWDIALOG; the save writes it all the same, as 1.
  EXPECT_EQ(stored("SHOWDIALOG"), "1");
}

TEST_F(ConnectionSettingsTest, ShiftFrequencyFieldOfAPort) {
  // After rebuild the three probes are the ports 21, 22 and 23, in this order.
  plug_probe("USB-TH-ARM", "PLAIN1");
  plug_probe("USB-TH-12 FX", "ZFX2");
  plug_probe("USB-TH-ARM KESSUM", "ZZK3");
  rebuild();
  // The fields all differ, so a returned value tells which field it was read from.
  kv::transport::settings_pci_delays() = {10, 11, 12, 13, 14, 15, 16};
  struct Case {
    int kind, port;
    std::uint32_t field_value;
  };
  // Within kind 1 the port matters: 5 and 10 have no field and give 0, 11 gives 15, and 21 to 23
  // follow the probe plugged in there. Port 0, and 230 and 999 at the far end, still get the value
  // that belongs to their kind, while kinds 0 and 8 give 0.
  const std::vector<Case> cases = {
      {1, 5, 0},    {1, 10, 0},   {1, 11, 15},  {1, 21, 11},  {1, 22, 10},  {1, 23, 12},  {3, 40, 13},
      {3, 119, 13}, {6, 120, 14}, {5, 179, 14}, {7, 180, 16}, {7, 189, 16}, {2, 190, 13}, {2, 229, 13},
      {1, 0, 11},   {4, 230, 13}, {5, 0, 14},   {6, 999, 14}, {7, 0, 16},   {0, 0, 0},    {8, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(kv::transport::frequency_for_port(c.kind, c.port), c.field_value)
        << "kind " << c.kind << " port " << c.port;
}

TEST_F(ConnectionSettingsTest, StoreFrequencyTurnsSpeedIndexesIntoDelays) {
  // Up to 31 the index is the delay itself; from 32 on the delay is 2^(index - 26) - 1, so 33
  // gives 2^7 - 1 = 127. It stops growing at 4095, which 38 reaches and 90 keeps.
  const std::vector<std::pair<std::int32_t, std::int32_t>> conversions = {
      {0, 0},    {31, 31},   {32, 63},   {33, 127},  {34, 255},
      {35, 511}, {36, 1023}, {37, 2047}, {38, 4095}, {90, 4095}};
  settings().interface_selection = 3;
  for (const auto& [index, delay] : conversions) {
    kv::transport::store_frequency_setting(3, 45, index);
    EXPECT_EQ(kv::transport::settings_pci_delays().HALBERD, delay) << index;
  }
  // The kind passed to the call stays 3, so it is interface_selection that switches the conversion
  // off.
  settings().interface_selection = 1;
  kv::transport::store_frequency_setting(3, 45, 33);
  EXPECT_EQ(kv::transport::settings_pci_delays().HALBERD, 33) << "a USB probe's value is stored unchanged";
  const kv::transport::pci_delay_structure before = kv::transport::settings_pci_delays();
  kv::transport::store_frequency_setting(1, 5, 9);
  EXPECT_EQ(kv::transport::settings_pci_delays(), before) << "parallel ports have no field";
}

TEST_F(ConnectionSettingsTest, StoreFrequencyOfAnFxProbeGoesToItsField) {
  // The fifth probe gets port 25, counted from 21, and it is the FX one. The value must therefore
  // land in FX, while NORMAL, the field of the four plain probes, stays 0.
  plug_probe("USB-TH-ARM", "A1");
  plug_probe("USB-TH-ARM", "A2");
  plug_probe("USB-TH-ARM", "A3");
  plug_probe("USB-TH-ARM", "A4");
  plug_probe("USB-TH-12 FX", "A5");
  rebuild();
  settings().interface_selection = 1;
  kv::transport::store_frequency_setting(1, 25, 5);
  EXPECT_EQ(kv::transport::settings_pci_delays().FX, 5);
  EXPECT_EQ(kv::transport::settings_pci_delays().NORMAL, 0);
}

}  // namespace
}  // namespace kvtest
