// The vector core family through the whole stack (dispatch, shift queue,
// probe byte protocol, USB probe, stand-in libusb, emulated probe, DP,
// JTAG-AP) against the emulated accelerator running its program, on a
// device described as a Cortex-M4 plus a vector core, over SWD and JTAG.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "full_stack_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/ddf_parser.h"
#include "kv/arm/shift_queue.h"
#include "kv/arm/vector_core.h"
#include "kv/current_core.h"
#include "kvemu/vector_core/jtag_ap.h"
#include "kvemu/vector_core/vector_core.h"

namespace {

using kvemu::vector_core::HaltReason;
using kvemu::vector_core::Instruction;
using kvemu::vector_core::VectorCoreTap;

constexpr std::uint32_t kCounter = 0x800;
constexpr std::uint32_t kInput = 0x900;
// The running program stores only at 0x800, so words from here up change through the debugger
// alone and can be compared exactly while the core runs.
constexpr std::uint32_t kData = 0x2000;
constexpr std::uint32_t kM4Ram = 0x20000000;
constexpr std::uint32_t kVectorCore = 2;

// AP 2 is the JTAG-AP, its port 1 (PORTSEL bit 1) the accelerator; vector
// core 0 of it, 32 CUs from physical CU 8, vector unit 2.
constexpr const char* kDevice =
    "[runControl]\n"
    "numcores=2\n"
    "core1Type=cortex_M4\n"
    "core1Name=M4\n"
    "core1apsel=0\n"
    "core2Type=corvu2\n"
    "core2Name=VECTOR\n"
    "core2apsel=2\n"
    "core2jtag_psel=2\n"
    "core2APU_CORE_NUM=0\n"
    "core2CORVU_NUM_CU=32\n"
    "core2CORVU_CU_LO=8\n"
    "core2vu_value=2\n";

struct Link {
  const char* name;
  std::uint8_t protocol;
};
// GoogleTest finds this by argument-dependent lookup and prints the link's name in failures
// instead of raw bytes.
void PrintTo(const Link& link, std::ostream* out) { *out << link.name; }

// Each test looks at the core from two sides: the debugger calls that travel through the stack,
// and the model behind `vector`, which the test reads and seeds directly. Agreement between the
// two is what most expectations check.
class VectorCoreEndToEndTest : public ::testing::TestWithParam<Link> {
 protected:
  void SetUp() override {
    kvemu::vector_core::VectorCoreConfig model;
    model.cores = 1;
    // The model has more CUs than the 32 the device description claims, so physical CUs 0 to 7 and
    // 40 to 47 lie outside the device and show any access that strays.
    model.cu_count = 48;
    model.vector_unit = 2;
    // Nonzero, so the program advances while the debugger uses the link.
    model.instructions_per_access = 2;
    vector = std::make_shared<VectorCoreTap>(model);
    // 0: r2 += 1; 4: store r2 at the counter; 8: load r3 from the input; 12: r4 += 2; 16: back to 0.
    vector->load_program(0, {Instruction::add(2, 1), Instruction::store(2, kCounter),
                             Instruction::load(3, kInput), Instruction::add(4, 2), Instruction::branch(0)});
    auto jtag_ap = std::make_shared<kvemu::vector_core::JtagAp>();
    jtag_ap->connect(1, {vector});
    kv::testing::FullStackConfig config;
    config.protocol = GetParam().protocol;
    // The index must match core2apsel, as the port connected above must match the PORTSEL bit in
    // core2jtag_psel.
    config.extra_aps[2] = jtag_ap;
    ASSERT_TRUE(stack.open(std::move(config)));
    // The vector TAP sees the target's reset line only through this hook; the reset test depends
    // on it.
    stack.target().on_reset_line([this](bool asserted) { vector->hold_in_reset(asserted); });
    kv::arm::parse_device_description_text(kDevice);
    // Core 2 comes from the description, so it is parsed before the core is selected.
    kv::select_core(kVectorCore);
    ASSERT_EQ(kv::arm_current_core(), kVectorCore);
    ASSERT_TRUE(kv::arm::request_debug_power_up());
    ASSERT_TRUE(kv::arm::arm_enable_debug_module());
  }

  kvemu::vector_core::CoreState& core() { return vector->core(0); }
  std::uint32_t read(std::uint32_t number) {
    return static_cast<std::uint32_t>(kv::arm::arm_read_core_register(number));
  }
  // Waits a bounded number of times for the running core to stop.
  bool run_to_halt() {
    kv::arm::arm_resume();
    // A wait returns false while the core still runs. The limit of five makes a comparator that
    // never hits fail the test instead of hanging it.
    for (int wait = 0; wait < 5; ++wait)
      if (kv::arm::arm_wait_for_freeze()) return true;
    return false;
  }

  kv::testing::FullStackTarget stack;
  std::shared_ptr<VectorCoreTap> vector;
};

TEST_P(VectorCoreEndToEndTest, AResetThenAHaltRequestBringsTheRunningCoreIntoDebug) {
  // The core starts out halted with a marker in r9, so a halted flag alone proves nothing: the
  // cleared r9 shows that the reset happened, and the halt reason shows that a new request stopped
  // the core.
  core().halted = true;
  core().scalar[9] = 9;
  ASSERT_TRUE(kv::arm::CORVU_force_background_mode());
  EXPECT_TRUE(core().halted);
  EXPECT_EQ(core().last_halt, HaltReason::halt_request) << "the reset let the core run";
  EXPECT_EQ(core().scalar[9], 0u) << "the reset reached the core";
  EXPECT_EQ(kv::arm::current_core_runtime().processor_state, kv::arm::Halted);
  EXPECT_EQ(read(33), core().pc);
}

TEST_P(VectorCoreEndToEndTest, HaltsStepsAndRuns) {
  ASSERT_TRUE(kv::arm::arm_halt());
  EXPECT_TRUE(core().halted);
  ASSERT_TRUE(kv::arm::arm_test_for_freeze());
  const std::uint32_t pc = kv::arm::arm_read_pc();
  EXPECT_EQ(pc, core().pc);
  EXPECT_EQ(kv::arm::current_pc(), pc);

  kv::arm::arm_single_step();
  ASSERT_TRUE(kv::arm::arm_test_for_freeze());
  // The halt can land on any instruction of the loop. From 8 the step goes to 12, but from the
  // branch at 16 it goes back to 0.
  EXPECT_EQ(kv::arm::arm_read_pc(), pc == 16 ? 0 : pc + 4);
  EXPECT_EQ(core().last_halt, HaltReason::step);

  // Taken from the model while the core stands still; a larger r2 after the next halt proves that
  // the program ran in between.
  const std::uint32_t count = core().scalar[2];
  kv::arm::arm_resume();
  EXPECT_FALSE(kv::arm::arm_wait_for_freeze()) << "the program loops";
  ASSERT_TRUE(kv::arm::arm_halt());
  EXPECT_GT(core().scalar[2], count);
  EXPECT_EQ(read(2), core().scalar[2]);
}

TEST_P(VectorCoreEndToEndTest, RegistersOfEveryFamilyReadAndWriteAndReachTheCoreOnResume) {
  core().condition[1] = 0xC1C1;
  core().condition_stack = {0x50, 0xFFFFFFFF, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57};
  core().stack_pointer = 4;
  core().flag = true;
  // Every CU gets a value of its own, so a wrong CU offset shows up as a wrong number.
  for (unsigned c = 0; c < 48; ++c) {
    core().elements[0][c] = static_cast<std::uint16_t>(0x1000 + c);
    core().elements[3][c] = static_cast<std::uint16_t>(0x3000 + c);
  }
  core().scalar[1] = 0x1111;
  ASSERT_TRUE(kv::arm::arm_halt());

  EXPECT_EQ(read(32), 1u);
  // Vector elements are numbered 1000 + vector * 200 + CU. Here 1604 is vector 3, CU 4; with the
  // device's first CU at 8 that is physical CU 12, holding 0x300C.
  EXPECT_EQ(read(1000 + 3 * 200 + 4), 0x3000u + 12) << "CU 4 is physical CU 12";
  EXPECT_EQ(read(3001), 0xC1C1u);
  EXPECT_EQ(read(3004), 4u);
  // Condition stack entries start at 3010, so 3013 is entry 3.
  EXPECT_EQ(read(3013), 0x53u);
  kv::arm::t_slicedata_struct slice{};
  // Whole vectors are numbered from 3200, so 3203 is vector 3 and the slice starts at physical CU
  // 8.
  slice.register_number = 3203;
  ASSERT_TRUE(kv::arm::CORVU_READ_VECTOR_SLICE(slice));
  for (unsigned c = 0; c < 32; ++c) EXPECT_EQ(slice.elements[c], 0x3000 + 8 + c) << c;

  kv::arm::arm_write_core_register(6, 0x66666666);
  // CU 7 of vector 0 is physical CU 15; its neighbour 16 is checked after the resume to show that
  // the rest of the vector survived.
  kv::arm::arm_write_core_register(1000 + 7, 0x7777);
  // Overflow bits are numbered from 2600 by CU, so this one belongs to physical CU 13.
  kv::arm::arm_write_core_register(2605, 1);
  kv::arm::arm_write_core_register(3002, 0xC2C2);
  kv::arm::arm_write_core_register(3012, 0xA2);
  for (unsigned c = 0; c < 32; ++c) slice.elements[c] = static_cast<std::uint16_t>(0x5000 + c);
  slice.register_number = 3205;
  ASSERT_TRUE(kv::arm::CORVU_WRITE_VECTOR_SLICE(slice));
  EXPECT_EQ(read(6), 0x66666666u);
  EXPECT_EQ(read(1007), 0x7777u);
  EXPECT_EQ(read(2605), 1u);
  EXPECT_EQ(read(3002), 0xC2C2u);
  EXPECT_EQ(read(3012), 0xA2u);
  EXPECT_EQ(read(1000 + 5 * 200 + 31), 0x5000u + 31);

  kv::arm::arm_resume();
  kv::arm::arm_read_data_long(kData);  // sends the run
  EXPECT_FALSE(core().halted);
  EXPECT_EQ(core().scalar[6], 0x66666666u);
  EXPECT_EQ(core().scalar[1], 0x1111u) << "the debugger's scratch register went back";
  EXPECT_EQ(core().elements[0][15], 0x7777u);
  EXPECT_EQ(core().elements[0][16], 0x1000u + 16) << "vector 0 went back after the overflow write";
  EXPECT_EQ(core().overflow[13], 1u);
  EXPECT_EQ(core().condition[2], 0xC2C2u);
  EXPECT_EQ(core().condition_stack[2], 0xA2u);
  EXPECT_EQ(core().condition_stack[1], 0xFFFFFFFFu);
  EXPECT_EQ(core().condition_stack[0], 0x50u);
  EXPECT_EQ(core().stack_pointer, 4);
  EXPECT_EQ(core().condition[1], 0xC1C1u);
  // The slice write may touch only physical CUs 8 to 39: CU 8 gets 0x5000, CU 39 gets 0x501F, and
  // those outside keep their initial 0.
  for (unsigned c = 0; c < 48; ++c) {
    const bool device_cu = c >= 8 && c < 40;
    EXPECT_EQ(core().elements[5][c], device_cu ? 0x5000 + c - 8 : 0) << c;
  }
  EXPECT_TRUE(vector->unknown_commands().empty());
  EXPECT_EQ(vector->refused_commands(), 0u);
}

TEST_P(VectorCoreEndToEndTest, MemoryWordsAndNarrowWritesByReadModifyWrite) {
  vector->memory().set_word(kData, 0x44332211);
  vector->memory().set_word(kData + 4, 0x88776655);
  vector->memory().set_word(kData + 8, 0xCCBBAA99);
  // Bytes are little-endian, so the read from lane 1 joins 22 33 44 of the first word with 55 of
  // the next.
  EXPECT_EQ(kv::arm::arm_read_data_long(kData + 1), 0x55443322u);
  kv::arm::arm_write_data_long(kData + 8, 0x0B0A0908);
  // This write crosses a word boundary: B2 lands in the top byte of the first word and B1 in the
  // bottom byte of the second, which the byte write below then changes again in lane 2.
  kv::arm::arm_write_data_word(kData + 3, 0xB1B2);
  kv::arm::arm_write_data_byte(kData + 6, 0xC6);
  EXPECT_EQ(kv::arm::arm_read_data_byte(kData + 6), 0xC6u);
  EXPECT_EQ(vector->memory().word(kData), 0xB2332211u);
  EXPECT_EQ(vector->memory().word(kData + 4), 0x88C666B1u);
  EXPECT_EQ(vector->memory().word(kData + 8), 0x0B0A0908u);

  // Ten bytes make two whole words and a tail of two bytes.
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  kv::arm::arm_put_data_byte_block(kData + 16, 10, bytes.data());
  std::vector<std::uint8_t> back(10);
  // Filled with a nonzero value, so the zeros expected later must have been written by the read.
  std::vector<std::uint8_t> flags(10, 0xEE);
  ASSERT_TRUE(kv::arm::arm_get_data_block(kData + 16, 10, 4, back.data(), flags.data()));
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(flags, std::vector<std::uint8_t>(10, 0));
  EXPECT_FALSE(kv::arm::memory_error_flag());
}

TEST_P(VectorCoreEndToEndTest, WatchpointThenBreakpointStopTheProgramAndTheBreakpointOutlivesTheWatchpoint) {
  ASSERT_TRUE(kv::arm::arm_halt());
  // Starting from 0 fixes the order of events: the store at 4 comes before the breakpoint at 12.
  kv::arm::set_current_pc(0);
  kv::arm::arm_write_pc();
  kv::arm::arm_set_hardware_breakpoint(12, 1);
  kv::arm::arm_set_watchpoint(kCounter, kCounter + 3, 1, 1);

  ASSERT_TRUE(run_to_halt());
  EXPECT_EQ(core().last_halt, HaltReason::watchpoint);
  EXPECT_EQ(kv::arm::arm_read_pc(), 8u) << "after the store";

  // Both comparators carry number 1, so removing the watchpoint must leave the breakpoint armed.
  // The core goes on from 8, performs the load and stops at 12.
  ASSERT_TRUE(kv::arm::arm_remove_watchpoint(1));
  ASSERT_TRUE(run_to_halt()) << "breakpoint 1 is still armed";
  EXPECT_EQ(core().last_halt, HaltReason::breakpoint);
  EXPECT_EQ(kv::arm::arm_read_pc(), 12u);

  // The load at 8 also stops the core at 12, so the breakpoint there has to go first for the halt
  // to come from the watchpoint. The program runs once round the loop to get there.
  kv::arm::arm_remove_hardware_breakpoint(1);
  kv::arm::arm_set_watchpoint(kInput, kInput + 3, 2, 3);
  ASSERT_TRUE(run_to_halt());
  EXPECT_EQ(core().last_halt, HaltReason::watchpoint);
  EXPECT_EQ(kv::arm::arm_read_pc(), 12u) << "after the load";
}

TEST_P(VectorCoreEndToEndTest, TheCortexM4BesideItKeepsItsOwnMemoryPath) {
  kv::select_core(1);
  ASSERT_TRUE(kv::arm::arm_enable_debug_module());
  kv::arm::arm_write_data_long(kM4Ram, 0x12345678);
  EXPECT_EQ(kv::arm::arm_read_data_long(kM4Ram), 0x12345678u);
  EXPECT_EQ(stack.target().memory().word(kM4Ram), 0x12345678u);
  // The same address in the accelerator's memory stays 0, so the write went through the M4's own
  // AP.
  EXPECT_EQ(vector->memory().word(kM4Ram), 0u);
  kv::select_core(kVectorCore);
  EXPECT_EQ(kv::arm::arm_read_data_long(kM4Ram), 0u) << "the vector core's own memory";
}

TEST_P(VectorCoreEndToEndTest, ABlockReadOverALostLinkFailsWithItsErrorFlags) {
  vector->memory().set_word(kData, 0x44332211);
  std::vector<std::uint8_t> bytes(8, 0xEE);
  std::vector<std::uint8_t> flags(8, 0);
  // The count is far larger than the block read needs, so the link stays dead for the whole call.
  stack.device().ignore_requests(1'000'000);
  EXPECT_FALSE(kv::arm::arm_get_data_block(kData, 8, 4, bytes.data(), flags.data()));
  EXPECT_EQ(flags, std::vector<std::uint8_t>(8, 1));
  EXPECT_TRUE(kv::arm::memory_error_flag());
}

INSTANTIATE_TEST_SUITE_P(Links, VectorCoreEndToEndTest,
                         ::testing::Values(Link{"SWD", kv::arm::kDapProtocolSwd},
                                           Link{"JTAG", kv::arm::kDapProtocolJtag}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
