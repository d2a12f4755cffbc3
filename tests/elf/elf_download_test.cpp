// The load commands with the ELF builds of the test firmware, through the
// whole stack (back-end block writes, probe byte protocol, stand-in libusb,
// emulated probe) into the emulated Cortex-M4: what lands in its memory must
// be objcopy's binary image of the same file, and the RAM build must run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "command_words.h"
#include "full_stack_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/load/load_commands.h"
#include "kv/load/load_services.h"
#include "kvemu/cortex_m/cortex_m_core.h"
#include "kvfw/firmware.h"
#include "record_writer.h"

namespace kv::elf::testing {
namespace {

using kv::load::testing::Bytes;
using kv::load::testing::Command;
using kv::load::testing::file_bytes;
using kvemu::cortex_m::CortexMCore;

constexpr std::uint32_t kRam = 0x20000000;
constexpr unsigned kPc = 15;
constexpr unsigned kXpsr = 16;
// Bit 24 of xPSR is the Thumb state bit. Cortex-M cores execute only Thumb code and fault on the
// first instruction if it is clear.
constexpr std::uint32_t kThumbBit = 1u << 24;

// No map files, symbol tables or breakpoints here.
class QuietServices : public kv::load::LoadServices {
 public:
  void invalidate_memory_cache() override {}
  void request_refresh() override {}
  void refresh_after_stop() override {}
  void show_message(std::uint32_t) override {}
  void show_interpreter_message(std::uint16_t) override {}
};

// The test keeps its own pointer to the emulated core, so it can inspect memory without going
// through the stack being tested.
class ElfDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    const kvemu::cortex_m::CoreConfig core_config =
        kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
    core = std::make_shared<CortexMCore>(core_config);
    kv::testing::FullStackConfig config;
    config.protocol = kv::arm::kDapProtocolSwd;
    // The same core object serves as the memory bus and as the debugged device, so what the probe
    // writes is what the core executes and what peek reads.
    config.target.bus = core;
    config.target.device = core;
    config.target.mem_ap = kvemu::cortex_m::mem_ap_config_for(core_config.type);
    // The steps depend on each other: the stack must be open before debug power is requested, and
    // the debug module enabled before the halt. A failed ASSERT in SetUp keeps the test body from
    // running.
    ASSERT_TRUE(stack.open(std::move(config)));
    kv::arm::current_core_settings().core_type = kv::arm::cortex_M4;
    ASSERT_TRUE(kv::arm::request_debug_power_up());
    ASSERT_TRUE(kv::arm::arm_enable_debug_module());
    ASSERT_TRUE(kv::arm::arm_halt());
    // Drops what the connection printed, so the tests search only the output of their load
    // command.
    stack.host().clear_output();
  }

  bool output_has(const std::string& text) const { return stack.output_lines_with(text) > 0; }
  std::string output_text() {
    std::string text;
    for (const std::string& line : stack.host().output()) text += line;
    return text;
  }
  Bytes peek(std::uint32_t address, std::size_t count) const {
    Bytes bytes(count);
    EXPECT_TRUE(core->peek(address, bytes));
    return bytes;
  }

  kv::testing::FullStackTarget stack;
  QuietServices services;
  // Declared after `services`, so it is destroyed first and the installed reference never outlives
  // its object.
  kv::load::ScopedLoadServices installed{services};
  std::shared_ptr<CortexMCore> core;
};

TEST_F(ElfDownload, LoadPutsTheRamBuildIntoRamWhereItRunsFromItsEntry) {
  kv::load::LOAD(Command(std::string("LOAD ") + KVFW_M4_RAM_ELF));
  EXPECT_TRUE(output_has(std::string(KVFW_M4_RAM_ELF) + " detected as file type 'ELF/DWARF'."))
      << output_text();
  EXPECT_TRUE(output_has("Done.")) << output_text();
  const Bytes image = file_bytes(KVFW_M4_RAM_BIN);
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(peek(kRam, image.size()), image);

  // The test sets the Thumb bit and the entry address itself before resuming; SetUp left the core
  // halted.
  kv::arm::arm_write_core_register(kXpsr, kThumbBit);
  kv::arm::arm_write_core_register(kPc, KVFW_M4_RAM_ENTRY);
  kv::arm::arm_resume();
  std::uint32_t counter = 0;
  // Stops at the first nonzero value. The limit of 20 reads makes firmware that never counts fail
  // the test instead of hanging it.
  for (int access = 0; access < 20 && counter == 0; ++access)
    counter = kv::arm::arm_read_data_long(KVFW_M4_RAM_COUNTER);
  EXPECT_GT(counter, 0u) << "the loaded firmware does not run";
}

TEST_F(ElfDownload, HloadOfTheFlashBuildWritesItsSegmentsAtTheirPhysicalAddresses) {
  kv::load::HLOAD(Command(std::string("HLOAD ") + KVFW_M4_ELF));
  EXPECT_TRUE(output_has("Done.")) << output_text();
  const Bytes image = file_bytes(KVFW_M4_BIN);
  ASSERT_FALSE(image.empty());
  // The binary image begins at address 0 and holds the segments by physical address. Loading the
  // data at its run-time address would leave its place behind the code unfilled.
  EXPECT_EQ(peek(0, image.size()), image) << "the data's initial values are loaded behind the code";
}

}  // namespace
}  // namespace kv::elf::testing
