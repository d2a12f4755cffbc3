// A debug load of the firmware's ELF file into the emulated Cortex-M4 through
// the load front end, with the command language installed: the database
// holds its functions, globals and lines, and with set-PC-on-load on the PC
// command that the load runs puts the core's PC on the entry point.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "full_stack_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/command/command_language.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/load/load_front_end.h"
#include "kvemu/cortex_m/cortex_m_core.h"
#include "kvfw/firmware.h"

namespace kv::elf {
namespace {

using kvemu::cortex_m::CortexMCore;

class ElfLoadIntoTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    const kvemu::cortex_m::CoreConfig core_config =
        kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
    core_ = std::make_shared<CortexMCore>(core_config);
    kv::testing::FullStackConfig config;
    config.target.bus = core_;
    config.target.device = core_;
    config.target.mem_ap = kvemu::cortex_m::mem_ap_config_for(core_config.type);
    ASSERT_TRUE(stack_.open(std::move(config)));
    kv::arm::current_core_settings().core_type = kv::arm::cortex_M4;
    ASSERT_TRUE(kv::arm::request_debug_power_up());
    ASSERT_TRUE(kv::arm::arm_enable_debug_module());
    std::ifstream file(KVFW_M4_BIN, std::ios::binary);
    const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(file), {}};
    ASSERT_FALSE(image.empty());
    kv::arm::arm_put_data_byte_block(0, static_cast<std::uint32_t>(image.size()), image.data());
    ASSERT_TRUE(kv::arm::force_background_mode());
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

TEST_F(ElfLoadIntoTarget, FillsTheDatabaseAndSetsThePcToTheEntryPoint) {
  dbinfo::set_set_pc_on_load(true);
  put_pc_elsewhere();
  ASSERT_TRUE(load::load_file(KVFW_M4_ELF, load::load_type::Load_Debug));
  EXPECT_EQ(pc() & ~1u, KVFW_M4_RESET_HANDLER);

  const dbinfo::debug_address_record* function = dbinfo::find_address_record(KVFW_M4_SUM_ROWS);
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->symbol->name, "kvfw_sum_rows");
  EXPECT_EQ(function->symbol->major_attribute, dbinfo::MAJOR_ATTR_FUNCTION);
  const dbinfo::debug_address_record* counter = dbinfo::find_address_record(KVFW_M4_COUNTER);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->symbol->name, "kvfw_counter");
  EXPECT_EQ(counter->symbol->major_attribute, dbinfo::MAJOR_ATTR_GLOBAL_VAR);
  EXPECT_NE(dbinfo::find_line_at_address(KVFW_M4_SUM_ROWS), nullptr);
}

TEST_F(ElfLoadIntoTarget, WithSetPcOnLoadOffThePcStays) {
  dbinfo::set_set_pc_on_load(false);
  put_pc_elsewhere();
  ASSERT_TRUE(load::load_file(KVFW_M4_ELF, load::load_type::Load_Debug));
  EXPECT_EQ(pc(), KVFW_M4_SUM_ROWS);
}

}  // namespace
}  // namespace kv::elf
