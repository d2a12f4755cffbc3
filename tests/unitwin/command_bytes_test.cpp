// Golden bytes of every command: the probe script on the USB probe and the
// bare BDC command on the parallel cable, and the probe's own commands.
#include <gtest/gtest.h>

#include <functional>

#include "cable_fixture.h"
#include "kv/unitwin/bdc_commands.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/io_delay.h"
#include "kv/unitwin/probe_controls.h"
#include "kv/unitwin/probe_firmware.h"
#include "kv/unitwin/sync_and_speed.h"

namespace unitwintest {
namespace {

namespace ku = kv::unitwin;

// Runs each command and compares the exact bytes that reach the emulated hardware. One table of
// BDC commands serves two tests: the script column is what the USB probe must receive and the
// cable column what must appear on the parallel cable, so a changed command needs both columns
// changed. The probe's own commands have a separate table, checked over USB alone. The commands
// act on global state (register images, options, revision, handshake), so each test sets what it
// depends on before it runs its rows.
struct BdcRow {
  const char* name;
  std::function<void()> run;
  std::vector<Bytes> script;
  std::vector<Bytes> cable;
};

// Sets sp as well as pc, because PUT_PC sends both: 0x4B with C1 23, then 0x4F with 01 F0.
void put_pc_c123() {
  ku::cpu_register_images().pc = 0xC123;
  ku::cpu_register_images().sp = 0x01F0;
  ku::PUT_PC();
}

// Different values let the row tell the registers apart. The wire order is not the order of this
// list: 0x60, last here, goes out third under 0x49, before 0x56 under 0x48 and the pair 12 34
// under 0x4C.
void put_registers() {
  ku::CpuRegisterImages& r = ku::cpu_register_images();
  r = {0xC123, 0x01F0, 0x56, 0x12, 0x34, 0x60};
  ku::PUT_CPU_THINGS();
}

const std::vector<BdcRow>& bdc_rows() {
  // In a script the pair 0, b stands where the cable has the bare byte b, and the pair 7, 0 where
  // a reply byte is due. The columns still cannot be derived from each other: READ_STATUS asks
  // twice within its script but once on the cable.
  static const std::vector<BdcRow> rows = {
      {"READ_DATA_BYTE",
       [] { ku::READ_DATA_BYTE(0x1234); },
       {{7, 29, 0, 0xE0, 0, 0x12, 0, 0x34, 7, 0, 0xFF}},
       {{0xE0, 0x12, 0x34}}},
      {"WRITE_DATA_BYTE",
       [] { ku::WRITE_DATA_BYTE(0x1234, 0x56); },
       {{7, 29, 0, 0xC0, 0, 0x12, 0, 0x34, 0, 0x56, 0xFF}},
       {{0xC0, 0x12, 0x34, 0x56}}},
      {"READ_DATA_WORD",
       [] { ku::READ_DATA_WORD(0xFFFE); },
       {{7, 29, 0, 0xE0, 0, 0xFF, 0, 0xFE, 7, 0, 0xFF}, {7, 29, 0, 0xE0, 0, 0xFF, 0, 0xFF, 7, 0, 0xFF}},
       {{0xE0, 0xFF, 0xFE}, {0xE0, 0xFF, 0xFF}}},
      {"READ_STATUS", [] { ku::READ_STATUS(); }, {{7, 29, 0, 0xE4, 7, 0, 0, 0xE4, 7, 0}}, {{0xE4}}},
      {"WRITE_CONTROL", [] { ku::WRITE_CONTROL(0xC0); }, {{7, 29, 0, 0xC4, 0, 0xC1}}, {{0xC4, 0xC0}}},
      {"read_breakpoint", [] { ku::read_breakpoint(); }, {{7, 29, 0, 0xE2, 7, 0, 7, 0}}, {{0xE2}}},
      {"write_breakpoint",
       [] { ku::write_breakpoint(0xC123); },
       {{7, 29, 0, 0xC2, 0, 0xC1, 0, 0x23}},
       {{0xC2, 0xC1, 0x23}}},
      {"PUT_PC",
       put_pc_c123,
       {{7, 29, 0, 0x4B, 0, 0xC1, 0, 0x23}, {7, 29, 0, 0x4F, 0, 0x01, 0, 0xF0}},
       {{0x4B, 0xC1, 0x23}, {0x4F, 0x01, 0xF0}}},
      {"PUT_CPU_THINGS",
       put_registers,
       {{7, 29, 0, 0x4B, 0, 0xC1, 0, 0x23},
        {7, 29, 0, 0x4F, 0, 0x01, 0, 0xF0},
        {7, 29, 0, 0x49, 0, 0x60},
        {7, 29, 0, 0x48, 0, 0x56},
        {7, 29, 0, 0x4C, 0, 0x12, 0, 0x34}},
       {{0x4B, 0xC1, 0x23}, {0x4F, 0x01, 0xF0}, {0x49, 0x60}, {0x48, 0x56}, {0x4C, 0x12, 0x34}}},
      {"GET_CPU_THINGS",
       [] { ku::GET_CPU_THINGS(); },
       {{7, 29, 0, 0x6B, 7, 0, 7, 0},
        {7, 29, 0, 0x6F, 7, 0, 7, 0},
        {7, 29, 0, 0x69, 7, 0},
        {7, 29, 0, 0x68, 7, 0},
        {7, 29, 0, 0x6C, 7, 0, 7, 0}},
       {{0x6B}, {0x6F}, {0x69}, {0x68}, {0x6C}}},
      {"SINGLE_STEP", [] { ku::SINGLE_STEP(); }, {{7, 29, 0, 0x10}}, {{0x10}}},
      {"RESUME", [] { ku::RESUME(); }, {{7, 29, 0, 0x08}}, {{0x08}}},
  };
  return rows;
}

// An extra packet between commands would break the exact comparison, so both BDC tests call this
// first.
void no_resynchronisation() { ku::store_protocol_options({true, false, 10}); }

TEST_F(UsbCableTest, EachBdcCommandIsOneProbeScript) {
  no_resynchronisation();
  for (const BdcRow& row : bdc_rows()) {
    // Empties the record, so that the next call returns this row's packets and nothing sent
    // earlier.
    take_packets();
    row.run();
    EXPECT_EQ(take_packets(), row.script) << row.name;
  }
  EXPECT_EQ(ku::HS_ERROR(), ku::kHandshakeFull);
}

TEST_F(RevBCableTest, EachBdcCommandIsTheBareCommandOnTheCable) {
  no_resynchronisation();
  for (const BdcRow& row : bdc_rows()) {
    // The cable's record keeps growing, so the row's own commands are those past this count.
    const std::size_t before = cable.commands().size();
    row.run();
    const std::vector<Bytes> sent(cable.commands().begin() + static_cast<std::ptrdiff_t>(before),
                                  cable.commands().end());
    EXPECT_EQ(sent, row.cable) << row.name;
  }
  EXPECT_EQ(ku::HS_ERROR(), ku::kHandshakeFull);
}

TEST_F(UsbCableTest, EachProbeCommandSendsItsBytes) {
  ku::set_interface_revision({4, 17});
  probe.memory().write_word(0x0020, 0xABCD);
  struct Row {
    const char* name;
    std::function<void()> run;
    std::vector<Bytes> packets;
  };
  // Words travel high byte first, as 0x0102 becomes 01 02. Two rows expect two packets: the reset
  // line row begins with the same 7, 2 that the voltage row sends, and the version check reads at
  // 0x4058 and then at 0x7FFE.
  const Row rows[] = {
      {"speed",
       [] {
         ku::set_io_delay_count(0x0102);
         ku::SET_SPEED_NO_RESET();
       },
       {{7, 0, 0x01, 0x02, 0, 0, 0, 0, 0}}},
      {"sync", [] { ku::SEND_SYNC_COMMAND(10); }, {{7, 1, 0x68, 0x2A}}},
      {"voltage", [] { ku::READ_VOLTAGE(); }, {{7, 2}}},
      {"target type", [] { ku::SET_TARGET_TYPE(8); }, {{7, 3, 8}}},
      {"reset line", [] { ku::read_reset_state(); }, {{7, 2}, {7, 6}}},
      {"background low", [] { ku::drive_bgnd_low(); }, {{7, 7, 0}}},
      {"background released", [] { ku::drive_bgnd_tristate(); }, {{7, 7, 255}}},
      {"reset latch", [] { ku::clear_reset_flag(); }, {{7, 9}}},
      {"upgrade crc", [] { ku::get_upgrade_crc8(); }, {{7, 149}}},
      {"cable word read", [] { ku::READ_CABLE_WORD(0x0020); }, {{4, 0x00, 0x20, 2}}},
      {"cable word write", [] { ku::WRITE_CABLE_WORD(0x0020, 0x1234); }, {{2, 0x00, 0x20, 0x12, 0x34}}},
      {"version block", [] { ku::Check_cable_version(0x4058); }, {{4, 0x40, 0x58, 4}, {4, 0x7F, 0xFE, 2}}},
      {"probe flag", [] { ku::probe_query_flag(); }, {{7, 163}}},
  };
  // The rows hold functions that have sent nothing yet, so this is in place before the first of
  // them runs.
  probe.config().command_offset = 128;
  for (const Row& row : rows) {
    take_packets();
    row.run();
    EXPECT_EQ(take_packets(), row.packets) << row.name;
  }
  EXPECT_EQ(ku::HS_ERROR(), ku::kHandshakeFull);
}

TEST(FirmwareRevisionTest, TheRevisionDecidesTheCapabilitiesAndTheOldCommands) {
  struct Case {
    ku::InterfaceRevision revision;
    bool fast_blocks;
    bool old_firmware;
  };
  // 3.20 already has fast blocks and still counts as old firmware, while 3.30 does not. 4.0 and
  // 5.2 show that the major number counts first, since their minor numbers alone would fall below
  // 20.
  const Case cases[] = {
      {{3, 19}, false, true}, {{3, 20}, true, true}, {{3, 30}, true, false},    {{3, 31}, true, false},
      {{4, 0}, true, false},  {{5, 2}, true, false}, {{255, 255}, true, false},
  };
  for (const Case& c : cases) {
    ku::set_interface_revision(c.revision);
    EXPECT_EQ(ku::revision_has_fast_blocks(c.revision), c.fast_blocks)
        << int(c.revision.major) << "." << int(c.revision.minor);
    // This answers from the stored revision, which is why each case stores its own first.
    EXPECT_EQ(ku::has_old_firmware(), c.old_firmware)
        << int(c.revision.major) << "." << int(c.revision.minor);
  }
  // A plain TEST has no fixture around it, so the stored revision is put back to its default by
  // hand.
  ku::set_interface_revision({});
}

}  // namespace
}  // namespace unitwintest
