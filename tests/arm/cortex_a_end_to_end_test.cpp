// The Cortex-A routines through the whole stack (the assembled debug library,
// probe byte protocol, USB probe, stand-in libusb, emulated probe, DP,
// APB-AP) against the emulated Cortex-A core running the A32 test image,
// over SWD and over JTAG.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "full_stack_target.h"
#include "instruction_listing.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"
#include "kvemu/cortex_a/cortex_a_core.h"
#include "kvfw/firmware.h"

namespace {

using kvemu::cortex_a::CortexACore;
using kvemu::cortex_a::HaltReason;
using kvemu::cortex_a::RunState;

// The memory test relies on this area reading as zero until it is written.
constexpr std::uint32_t kScratchRam = 0x80000;
constexpr unsigned kPc = 15;
constexpr unsigned kCpsr = 16;
// Bit 5 of the CPSR, set while the core executes Thumb code.
constexpr std::uint32_t kThumbBit = 0x20;

// A missing file is reported as a non-fatal failure, so the caller carries on with an empty
// vector.
std::vector<std::uint8_t> image() {
  std::ifstream file(KVFW_A7_BIN, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  EXPECT_FALSE(bytes.empty()) << KVFW_A7_BIN;
  return bytes;
}

// Start addresses of the instructions in [first, last), from the disassembler.
std::vector<std::uint32_t> instruction_addresses(std::uint32_t first, std::uint32_t last) {
  return kv::testing::instruction_addresses(KV_ARM_OBJDUMP, KVFW_A7_ELF, first, last);
}

struct Link {
  const char* name;
  std::uint8_t protocol;
};
// GoogleTest picks this up to show the link's name instead of the raw bytes of the struct.
void PrintTo(const Link& link, std::ostream* out) { *out << link.name; }

// Runs each test once per link on a freshly built stack. A test calls start() first, wrapped in
// ASSERT_NO_FATAL_FAILURE, because a failed ASSERT inside a helper only leaves the helper and the
// test would otherwise go on without a connected core. Results are then checked twice where
// possible: through the debugger routines and directly on the emulated core.
class CortexAEndToEndTest : public ::testing::TestWithParam<Link> {
 protected:
  // Plugged in, the image loaded through the product's block write and
  // checked with its block read, then connected: halted at the reset vector.
  void start(unsigned instructions_per_access = 2000) {
    kvemu::cortex_a::CoreConfig core_config;
    core_config.instructions_per_access = instructions_per_access;
    core = std::make_shared<CortexACore>(core_config);
    kv::testing::FullStackConfig config;
    config.protocol = GetParam().protocol;
    config.target.mem_ap = kvemu::cortex_a::apb_ap_config(core_config);
    // One core object serves as both the bus and the device, so memory written through the access
    // port is the memory the core executes from.
    config.target.bus = core;
    config.target.device = core;
    ASSERT_TRUE(stack.open(std::move(config)));
    kv::arm::current_core_settings().core_type = kv::arm::cortex_A;
    // Makes the connect look up the debug base itself; a later test compares the result with the
    // core's configured address.
    kv::arm::set_component_discovery_pending(true);

    ASSERT_TRUE(kv::arm::request_debug_power_up());
    // This first connect only prepares for loading. The core is connected again after the image is
    // in place, so that it starts from the reset vector with real code at address 0.
    ASSERT_TRUE(kv::arm::force_background_mode());
    const std::vector<std::uint8_t> bytes = image();
    const auto count = static_cast<std::uint32_t>(bytes.size());
    kv::arm::arm_put_data_byte_block(0, count, bytes.data());
    EXPECT_FALSE(kv::arm::memory_error_flag());
    std::vector<std::uint8_t> back(bytes.size());
    // Prefilled with a non-zero value, so the zeros expected below prove that the read set every
    // flag.
    std::vector<std::uint8_t> flags(bytes.size(), 0xEE);
    ASSERT_TRUE(kv::arm::arm_get_data_block(0, count, 4, back.data(), flags.data()));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(flags, std::vector<std::uint8_t>(bytes.size(), 0));
    // The direct look at memory catches an error that the block write and the block read share and
    // that would cancel out between them.
    EXPECT_EQ(peek(0, bytes.size()), bytes);

    ASSERT_TRUE(kv::arm::force_background_mode());
    ASSERT_EQ(core->state(), RunState::halted);
    EXPECT_EQ(core->last_halt_reason(), HaltReason::vector_catch);
    EXPECT_EQ(kv::arm::arm_read_pc(), 0u);
  }

  bool run_to_halt() {
    kv::arm::arm_resume();
    // Bounded, so a core that never halts makes the test fail instead of hang.
    for (int wait = 0; wait < 20; ++wait)
      if (kv::arm::arm_wait_for_freeze()) return true;
    return false;
  }

  // Reads the emulated memory directly, without going through the debugger, which makes it an
  // independent reference for the routines under test.
  std::vector<std::uint8_t> peek(std::uint32_t address, std::size_t count) const {
    std::vector<std::uint8_t> bytes(count);
    EXPECT_TRUE(core->peek(address, bytes));
    return bytes;
  }
  std::uint32_t peek_word(std::uint32_t address) const {
    const std::vector<std::uint8_t> b = peek(address, 4);
    // Little-endian: bytes 34 12 ED 5E give 0x5EED1234. The top byte is widened to unsigned first,
    // since shifting a promoted int by 24 could reach the sign bit.
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
  }

  kv::testing::FullStackTarget stack;
  std::shared_ptr<CortexACore> core;
};

TEST_P(CortexAEndToEndTest, ConnectsHaltedAtTheResetVectorAndReadsEveryRegister) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(kv::arm::read_dp_register(kv::arm::kDpIdcode), stack.target().debug_port().config().idcode);
  EXPECT_EQ(kv::arm::current_core_settings().debug_base, core->config().debug_base) << "from the ROM table";
  // R0 and R1 carried the transfers: they read as the reset left them.
  EXPECT_EQ(kv::arm::arm_read_core_register(0), 0u);
  EXPECT_EQ(kv::arm::arm_read_core_register(1), 0u);
  // Starts at R2 because the core's own R0 and R1 may still hold transfer data, while the debugger
  // reports their saved values.
  for (unsigned r = 2; r <= kCpsr; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(kv::arm::arm_read_core_register(r), core->core_register(r));
  }
  EXPECT_EQ(kv::arm::arm_read_core_register(kCpsr), 0x1D3u);
  EXPECT_TRUE(kv::arm::arm_is_arm_instruction_state());
}

TEST_P(CortexAEndToEndTest, StepsToTheInstructionsTheDisassemblerListsInBothStates) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The vector branches to the reset entry, which runs straight on for four instructions.
  std::vector<std::uint32_t> expected =
      instruction_addresses(KVFW_A7_RESET_ENTRY, KVFW_A7_RESET_ENTRY + 0x14);
  // 0x14 bytes of 4-byte A32 instructions make five addresses. The first step takes the branch to
  // the entry and the other four each advance by one instruction.
  ASSERT_EQ(expected.size(), 5u);
  for (std::uint32_t address : expected) {
    SCOPED_TRACE(address);
    kv::arm::arm_single_step();
    EXPECT_EQ(kv::arm::arm_read_pc(), address);
    EXPECT_EQ(core->core_register(kPc), address);
  }

  kv::arm::arm_set_hardware_breakpoint(KVFW_A7_THUMB_TWICE, 1);
  ASSERT_TRUE(run_to_halt());
  kv::arm::arm_remove_hardware_breakpoint(1);
  EXPECT_EQ(kv::arm::arm_read_pc(), KVFW_A7_THUMB_TWICE);
  EXPECT_FALSE(kv::arm::arm_is_arm_instruction_state());
  EXPECT_EQ(kv::arm::arm_read_core_register(kCpsr) & kThumbBit, kThumbBit);
  const std::vector<std::uint32_t> thumb = instruction_addresses(KVFW_A7_THUMB_TWICE, KVFW_A7_BREAKPOINT);
  ASSERT_GE(thumb.size(), 3u);
  // The core already stands on thumb[0], so two steps bring it to thumb[2], the instruction that
  // returns.
  for (std::size_t k = 1; k < 3; ++k) {
    SCOPED_TRACE(thumb[k]);
    kv::arm::arm_single_step();
    EXPECT_EQ(kv::arm::arm_read_pc(), thumb[k]);
    EXPECT_EQ(core->core_register(kPc), thumb[k]);
  }
  // BX LR goes back to the ARM-state caller.
  const std::uint32_t return_address = kv::arm::arm_read_core_register(14);
  kv::arm::arm_single_step();
  EXPECT_EQ(kv::arm::arm_read_pc(), return_address);
  EXPECT_TRUE(kv::arm::arm_is_arm_instruction_state());
}

TEST_P(CortexAEndToEndTest, ABreakpointPlacedBeforeAStepStopsTheRunAfterIt) {
  ASSERT_NO_FATAL_FAILURE(start());
  kv::arm::arm_set_hardware_breakpoint(KVFW_A7_ADD, 1);
  // The step sits between setting the breakpoint and running, so a step that disturbed the
  // breakpoint would show as a run that does not stop at KVFW_A7_ADD.
  kv::arm::arm_single_step();
  ASSERT_TRUE(run_to_halt());
  EXPECT_EQ(core->last_halt_reason(), HaltReason::breakpoint);
  EXPECT_EQ(kv::arm::arm_read_pc(), KVFW_A7_ADD);
  // kvfw_add(kvfw_counter, 1)
  EXPECT_EQ(kv::arm::arm_read_core_register(0), peek_word(KVFW_A7_COUNTER));
  // The calling convention passes the first two arguments in R0 and R1. At the function's entry
  // the sum is not stored yet, so R0 still equals the counter in memory.
  EXPECT_EQ(kv::arm::arm_read_core_register(1), 1u);

  // Again from the breakpoint: the step moves on, the next run stops on it once more.
  kv::arm::arm_single_step();
  EXPECT_NE(kv::arm::arm_read_pc(), KVFW_A7_ADD);
  ASSERT_TRUE(run_to_halt());
  EXPECT_EQ(kv::arm::arm_read_pc(), KVFW_A7_ADD);
  EXPECT_EQ(kv::arm::arm_read_core_register(1), 1u);
}

TEST_P(CortexAEndToEndTest, RegistersWrittenWhileHaltedReachTheCoreAndR0R1SurviveMemoryAccesses) {
  // With 0 instructions per access the core does not move after the resume, so its registers can
  // be compared while it counts as running.
  ASSERT_NO_FATAL_FAILURE(start(0));
  struct Value {
    unsigned number;
    std::uint32_t value;
  };
  std::vector<Value> values;
  // Each register gets its own value with the number in the low half: R5 gets 0x66660005 and R14
  // gets 0xFFFF000E.
  for (unsigned r = 0; r <= 14; ++r) values.push_back({r, 0x11110000u * (r + 1) + r});
  values.push_back({kPc, KVFW_A7_ADD});
  // Adds the Z and C flags to the reset value 0x1D3, leaving mode, masks and ARM state alone so
  // the core stays runnable.
  values.push_back({kCpsr, 0x600001D3});
  for (const Value& v : values) kv::arm::arm_write_core_register(v.number, v.value);
  // Memory in between: singles and blocks run through R0 and R1.
  EXPECT_EQ(kv::arm::arm_read_data_long(KVFW_A7_INITIALISED), 0x5EED1234u);
  std::vector<std::uint8_t> bytes(64);
  ASSERT_TRUE(kv::arm::arm_get_data_block(KVFW_A7_RESET_ENTRY, 64, 4, bytes.data(), nullptr));
  for (const Value& v : values) EXPECT_EQ(kv::arm::arm_read_core_register(v.number), v.value);

  kv::arm::arm_resume();
  for (const Value& v : values) {
    SCOPED_TRACE(v.number);
    EXPECT_EQ(core->core_register(v.number), v.value);
  }
  ASSERT_TRUE(kv::arm::arm_halt());
  EXPECT_EQ(kv::arm::arm_read_pc(), KVFW_A7_ADD);
  // Index and register number coincide because the values were pushed in register order from R0.
  EXPECT_EQ(kv::arm::arm_read_core_register(5), values[5].value);
}

TEST_P(CortexAEndToEndTest, MemoryAtEveryWidthAndInFastBlocks) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::vector<std::uint8_t> bytes = image();
  // Sixteen consecutive addresses cover each alignment of the word and long reads, including those
  // that straddle a word boundary.
  for (std::uint32_t a = 0; a < 16; ++a) {
    SCOPED_TRACE(a);
    EXPECT_EQ(kv::arm::arm_read_data_byte(KVFW_A7_RESET_ENTRY + a), bytes[KVFW_A7_RESET_ENTRY + a]);
    EXPECT_EQ(kv::arm::arm_read_data_word(KVFW_A7_RESET_ENTRY + a),
              bytes[KVFW_A7_RESET_ENTRY + a] | bytes[KVFW_A7_RESET_ENTRY + a + 1] << 8);
    EXPECT_EQ(kv::arm::arm_read_data_long(KVFW_A7_RESET_ENTRY + a), peek_word(KVFW_A7_RESET_ENTRY + a));
  }
  kv::arm::arm_write_data_byte(kScratchRam + 1, 0xB1);
  kv::arm::arm_write_data_word(kScratchRam + 2, 0xC3C2);
  kv::arm::arm_write_data_long(kScratchRam + 5, 0xD8D7D6D5);
  // The zeros at offsets 0, 4 and 9 show that the unaligned writes did not spill into neighbouring
  // bytes.
  EXPECT_EQ(peek(kScratchRam, 10),
            (std::vector<std::uint8_t>{0, 0xB1, 0xC2, 0xC3, 0, 0xD5, 0xD6, 0xD7, 0xD8, 0}));
  EXPECT_FALSE(kv::arm::memory_error_flag());

  // Starting at offset 0x101, 4099 bytes split into 3 bytes up to the word boundary at 0x104 and
  // 4096 bytes in whole words.
  std::vector<std::uint8_t> block(4099);
  // The pattern runs 5, 18, 31 and repeats only after 256 bytes, so data shifted by a few bytes
  // cannot match.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 13 + 5);
  kv::arm::arm_put_data_byte_block(kScratchRam + 0x101, 4099, block.data());
  EXPECT_EQ(peek(kScratchRam + 0x101, block.size()), block);
  std::vector<std::uint8_t> back(block.size());
  ASSERT_TRUE(kv::arm::arm_get_data_block(kScratchRam + 0x101, 4099, 4, back.data(), nullptr));
  EXPECT_EQ(back, block);
}

TEST_P(CortexAEndToEndTest, TheRunningFirmwareCountsAndStopsOnItsBkpt) {
  ASSERT_NO_FATAL_FAILURE(start());
  kv::arm::arm_resume();
  // The emulated core advances with debug accesses, so it is this polling that gives the firmware
  // time to count.
  for (int access = 0; access < 10; ++access) kv::arm::arm_test_for_freeze();
  ASSERT_TRUE(kv::arm::arm_halt());
  const std::uint32_t counter = kv::arm::arm_read_data_long(KVFW_A7_COUNTER);
  EXPECT_GT(counter, 0u);
  EXPECT_EQ(counter, peek_word(KVFW_A7_COUNTER));
  EXPECT_EQ(kv::arm::arm_read_data_long(KVFW_A7_THUMB_RESULT), peek_word(KVFW_A7_THUMB_RESULT));

  // The flag is written while the core is halted. The firmware then runs into its BKPT, and the PC
  // stays on that instruction rather than after it.
  kv::arm::arm_write_data_long(KVFW_A7_BREAK_FLAG, 1);
  ASSERT_TRUE(run_to_halt());
  EXPECT_EQ(core->last_halt_reason(), HaltReason::bkpt_instruction);
  EXPECT_EQ(kv::arm::arm_read_pc(), KVFW_A7_BREAKPOINT);
}

// The generator's string ends each test name, so a failure tells which link it happened on.
INSTANTIATE_TEST_SUITE_P(Links, CortexAEndToEndTest,
                         ::testing::Values(Link{"Swd", kv::arm::kDapProtocolSwd},
                                           Link{"Jtag", kv::arm::kDapProtocolJtag}),
                         [](const ::testing::TestParamInfo<Link>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
