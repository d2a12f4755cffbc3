// A debug load of the firmware's ELF file into the emulated Cortex-M4 through
// the load front end, with the command language installed: the database
// holds its functions, globals and lines, and with set-PC-on-load on the PC
// command that the load runs puts the core's PC on the entry point.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "emulated_m4_firmware.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/command/bit_field_value.h"
#include "kv/command/command_language.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/engine/memory_cache.h"
#include "kv/load/load_front_end.h"
#include "kvfw/firmware.h"

namespace kv::elf {
namespace {

using kvemu::cortex_m::CortexMCore;

// A build of the firmware with the addresses the checks use.
struct Build {
  const char* name;
  const char* elf;
  std::uint32_t reset_handler;
  std::uint32_t sum_rows;
  std::uint32_t counter;
};
void PrintTo(const Build& b, std::ostream* out) { *out << b.name; }

class ElfLoadIntoTarget : public ::testing::TestWithParam<Build> {
 protected:
  void SetUp() override {
    const kvemu::cortex_m::CoreConfig core_config =
        kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
    core_ = std::make_shared<CortexMCore>(core_config);
    ASSERT_NO_FATAL_FAILURE(testing::open_halted_firmware(stack_, core_, core_config));
    kv::command::install_command_language();
  }

  // The core's PC as the back end reads it.
  static std::uint32_t pc() { return static_cast<std::uint32_t>(kv::arm::arm_read_core_register(15)); }
  // Away from the reset handler, where a reset leaves it.
  static void put_pc_elsewhere() {
    kv::arm::arm_write_core_register(15, KVFW_M4_SUM_ROWS);
    ASSERT_EQ(pc(), KVFW_M4_SUM_ROWS);
  }

  kv::testing::FullStackTarget stack_;
  std::shared_ptr<CortexMCore> core_;
};

TEST_P(ElfLoadIntoTarget, FillsTheDatabaseAndSetsThePcToTheEntryPoint) {
  const Build& build = GetParam();
  dbinfo::set_set_pc_on_load(true);
  put_pc_elsewhere();
  ASSERT_TRUE(load::load_file(GetParam().elf, load::load_type::Load_Debug));
  EXPECT_EQ(pc() & ~1u, build.reset_handler);

  const dbinfo::debug_address_record* function = dbinfo::find_address_record(build.sum_rows);
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->symbol->name, "kvfw_sum_rows");
  EXPECT_EQ(function->symbol->major_attribute, dbinfo::MAJOR_ATTR_FUNCTION);
  const dbinfo::debug_address_record* counter = dbinfo::find_address_record(build.counter);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->symbol->name, "kvfw_counter");
  EXPECT_EQ(counter->symbol->major_attribute, dbinfo::MAJOR_ATTR_GLOBAL_VAR);
  EXPECT_NE(dbinfo::find_line_at_address(build.sum_rows), nullptr);
}

TEST_P(ElfLoadIntoTarget, WithSetPcOnLoadOffThePcStays) {
  dbinfo::set_set_pc_on_load(false);
  put_pc_elsewhere();
  ASSERT_TRUE(load::load_file(GetParam().elf, load::load_type::Load_Debug));
  EXPECT_EQ(pc(), KVFW_M4_SUM_ROWS);
}

// A watch of a bit field writes through the engine's memory only the bytes
// whose bits it changes, and reads back what it wrote.
TEST_P(ElfLoadIntoTarget, ABitFieldWriteChangesOnlyItsBitsInTargetMemory) {
  ASSERT_TRUE(load::load_file(GetParam().elf, load::load_type::Load_Debug));
  constexpr std::uint32_t kSpare = 0x2000C000;  // RAM the firmware leaves alone
  kv::engine::cached_write_long(kSpare, 0xF00F3CA5);
  kv::command::SymbolValue field;
  field.location = kSpare;
  field.location_kind = dbinfo::MAJOR_ATTR_GLOBAL_VAR;
  field.bit_size = 9;
  field.bit_offset = 7;
  EXPECT_EQ(kv::command::read_bit_field(field), 0x79u);
  ASSERT_TRUE(kv::command::write_bit_field(field, 0x155));
  std::array<std::uint8_t, 4> bytes{};
  ASSERT_TRUE(core_->peek(kSpare, bytes));
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xA5, 0xAA, 0x0F, 0xF0}));
  EXPECT_EQ(kv::command::read_bit_field(field), 0x155u);
}

INSTANTIATE_TEST_SUITE_P(Firmware, ElfLoadIntoTarget,
                         ::testing::Values(Build{"dwarf4", KVFW_M4_ELF, KVFW_M4_RESET_HANDLER,
                                                 KVFW_M4_SUM_ROWS, KVFW_M4_COUNTER},
                                           Build{"dwarf3", KVFW_M4_DWARF3_ELF, KVFW_M4_DWARF3_RESET_HANDLER,
                                                 KVFW_M4_DWARF3_SUM_ROWS, KVFW_M4_DWARF3_COUNTER},
                                           Build{"dwarf2", KVFW_M4_DWARF2_ELF, KVFW_M4_DWARF2_RESET_HANDLER,
                                                 KVFW_M4_DWARF2_SUM_ROWS, KVFW_M4_DWARF2_COUNTER}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::elf
