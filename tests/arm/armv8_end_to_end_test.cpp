// The ARMv8 routines through the whole stack (the assembled debug library,
// probe byte protocol, USB probe, stand-in libusb, emulated probe, DP,
// APB-AP) against the emulated two-core ARMv8 cluster running the AArch64
// image on its first core and the A32 image on its second, over SWD and JTAG.
#include <gtest/gtest.h>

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
#include "kv/arm/armv8_debug_registers.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"
#include "kv/testing/make_core_current.h"
#include "kvemu/armv8/armv8_cluster.h"
#include "kvfw/firmware.h"

namespace {

namespace v8 = kv::arm::v8;
using kvemu::armv8::Armv8Cluster;
using kvemu::armv8::HaltReason;
using kvemu::armv8::RunState;
using kvemu::armv8::SystemRegister;

constexpr std::uint32_t kScratchRam = 0xC0000;
// The exception level sits in bits 3:2 and bit 0 picks that level's own stack pointer, so the
// value is 5: EL1 on SP_EL1.
constexpr std::uint32_t kEl1h = 1u << 2 | 1u;
constexpr std::uint64_t kNonSecureAarch64 = 0x401;  // SCR_EL3: NS, RW
// Bit 0, the MMU enable, is set (the last digit 9 is binary 1001). The halt has to clear that bit
// and the restart has to bring the whole value back.
constexpr std::uint64_t kSctlrMmuOn = 0x30C50839;

// A file that is missing or empty gives an empty vector and a test failure naming the path. The
// failure is non-fatal, so the caller carries on with no bytes.
std::vector<std::uint8_t> file_bytes(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  EXPECT_FALSE(bytes.empty()) << path;
  return bytes;
}

struct Link {
  const char* name;
  std::uint8_t protocol;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Link.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Link& link, std::ostream* out) { *out << link.name; }

class Armv8EndToEndTest : public ::testing::TestWithParam<Link> {
 protected:
  // Plugged in, both cores connected (halted) and their images loaded
  // through the product's block write and checked with its block read; the
  // second core is left halted at its reset entry, then the first.
  void start() {
    // One configuration describes both the cluster and the access port in front of it, so the two
    // agree on the addresses of the debug components.
    kvemu::armv8::ClusterConfig cluster_config;
    cluster = std::make_shared<Armv8Cluster>(cluster_config);
    kv::testing::FullStackConfig config;
    config.protocol = GetParam().protocol;
    config.target.mem_ap = kvemu::armv8::apb_ap_config(cluster_config);
    config.target.bus = cluster;
    config.target.device = cluster;
    ASSERT_TRUE(stack.open(std::move(config)));
    kv::arm::arm_device_settings().numcores = 2;
    for (std::uint32_t n = 1; n <= 2; ++n) kv::arm::core_settings(n).core_type = kv::arm::cortex_A53;
    // The loop above sets just the core types. The debug and CTI base addresses are left to
    // discovery, which has to be marked as due before debug is powered up.
    kv::arm::set_component_discovery_pending(true);
    ASSERT_TRUE(kv::arm::request_debug_power_up());

    ASSERT_NO_FATAL_FAILURE(connect_and_load(1, KVFW_A53_64_BIN, 0));
    ASSERT_NO_FATAL_FAILURE(connect_and_load(2, KVFW_A53_32_BIN, cluster_config.cores[1].reset_address));
    // Core 2 was connected last and is still the current core, so this sets its PC. Moved below
    // the switch to core 1, the write would land in the wrong core.
    kv::arm::arm_write_core_register(v8::kPc, KVFW_A53_32_RESET_ENTRY);
    kv::testing::make_core_current(1);
    // Tests therefore begin with core 1 current and about to run its reset entry. The value is
    // held for the core until its restart.
    kv::arm::arm_write_core_register(v8::kPc, KVFW_A53_64_RESET_ENTRY);
  }

  // Halts one core, writes its image and checks it twice: once straight in the emulated memory and
  // once through the debugger's own block read. The direct look matters because a write and a read
  // that share the same addressing mistake would agree with each other.
  void connect_and_load(std::uint32_t core, const char* image, std::uint32_t address) {
    kv::testing::make_core_current(core);
    kv::set_core_count(1);  // as before the engine reads the count: the force stays on this core
    ASSERT_TRUE(kv::arm::force_background_mode());
    // The back end counts its cores from 1 and the cluster from 0, hence the minus one.
    ASSERT_EQ(cluster->core(core - 1).state(), RunState::halted);
    const std::vector<std::uint8_t> bytes = file_bytes(image);
    const auto count = static_cast<std::uint32_t>(bytes.size());
    kv::arm::arm_put_data_byte_block(address, count, bytes.data());
    EXPECT_FALSE(kv::arm::memory_error_flag());
    EXPECT_EQ(peek(address, bytes.size()), bytes);
    std::vector<std::uint8_t> back(bytes.size());
    // The flags start as 0xEE so that the zeros expected below must have been stored by the read
    // itself.
    std::vector<std::uint8_t> flags(bytes.size(), 0xEE);
    ASSERT_TRUE(kv::arm::arm_get_data_block(address, count, 4, back.data(), flags.data()));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(flags, std::vector<std::uint8_t>(bytes.size(), 0));
  }

  // Restarts the current core and waits for it to stop, giving up with false after 20 waits. An
  // image that misses its breakpoint therefore fails the test instead of hanging it.
  bool run_to_halt() {
    kv::arm::arm_resume();
    for (int wait = 0; wait < 20; ++wait)
      if (kv::arm::arm_wait_for_freeze()) return true;
    return false;
  }

  // Looks at the cluster's memory directly, past the probe and the debug port, so it serves as the
  // reference for what the debugger reads and writes.
  std::vector<std::uint8_t> peek(std::uint32_t address, std::size_t count) const {
    std::vector<std::uint8_t> bytes(count);
    EXPECT_TRUE(cluster->peek(address, bytes));
    return bytes;
  }
  std::uint64_t peek_value(std::uint32_t address, std::size_t size) const {
    const std::vector<std::uint8_t> b = peek(address, size);
    std::uint64_t value = 0;
    // The lowest address holds the lowest byte: 0x34 followed by 0x12 gives 0x1234. Each byte is
    // widened to 64 bits before the shift, since an 8-byte value shifts by up to 56.
    for (std::size_t i = 0; i < size; ++i) value |= std::uint64_t{b[i]} << (8 * i);
    return value;
  }

  kv::testing::FullStackTarget stack;
  std::shared_ptr<Armv8Cluster> cluster;
};

TEST_P(Armv8EndToEndTest, DiscoveryFindsBothCoresAndTheirCtis) {
  ASSERT_NO_FATAL_FAILURE(start());
  for (std::uint32_t n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    // start() gives the back end no base addresses, so a match here means they were read from the
    // target.
    EXPECT_EQ(kv::arm::core_settings(n).debug_base, cluster->config().cores[n - 1].debug_base);
    EXPECT_EQ(kv::arm::core_settings(n).cti_base, cluster->config().cores[n - 1].cti_base);
    EXPECT_EQ(kv::arm::core_settings(n).num_hw_breakpoints, 6);
  }
  EXPECT_TRUE(kv::arm::arm_is_arm_instruction_state());
}

TEST_P(Armv8EndToEndTest, StepsByHaltingStepToTheInstructionsTheDisassemblerLists) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The range of 0x18 bytes holds six 4-byte instructions, and the disassembler's listing serves
  // as an independent account of where they begin.
  const std::vector<std::uint32_t> expected = kv::testing::instruction_addresses(
      KV_AARCH64_OBJDUMP, KVFW_A53_64_ELF, KVFW_A53_64_RESET_ENTRY, KVFW_A53_64_RESET_ENTRY + 0x18);
  ASSERT_EQ(expected.size(), 6u);
  // Entry 0 is where the core already stands, so the six addresses take five steps.
  for (std::size_t k = 1; k < expected.size(); ++k) {
    SCOPED_TRACE(expected[k]);
    kv::arm::arm_single_step();
    // The reason tells a true halting step from a stop caused by a temporary breakpoint at the
    // next address.
    EXPECT_EQ(cluster->core(0).last_halt_reason(), HaltReason::halting_step);
    EXPECT_EQ(kv::arm::arm_read_pc(), expected[k]);
  }
  // ldr x0, =kvfw_stack_top; mov sp, x0
  EXPECT_EQ(kv::arm::arm_read_core_register(v8::kSp), 0x100000u);
}

TEST_P(Armv8EndToEndTest, ABreakpointStopsTheImageAndTheStepMovesOn) {
  ASSERT_NO_FATAL_FAILURE(start());
  kv::arm::arm_set_hardware_breakpoint(KVFW_A53_64_ADD, 1);
  ASSERT_TRUE(run_to_halt());
  EXPECT_EQ(cluster->core(0).last_halt_reason(), HaltReason::breakpoint);
  // The core stops before the instruction at the breakpoint runs, so the two arguments of the call
  // are still untouched in X0 and X1.
  EXPECT_EQ(kv::arm::arm_read_pc(), KVFW_A53_64_ADD);
  // kvfw_add(kvfw_counter, 1)
  EXPECT_EQ(kv::arm::arm_read_core_register(0), peek_value(KVFW_A53_64_COUNTER, 4));
  EXPECT_EQ(kv::arm::arm_read_core_register(1), 1u);
  // The breakpoint stays set at the address where the core stands. The step has to get past it, so
  // that the next run stops at a later call and not at the same one.
  kv::arm::arm_single_step();
  EXPECT_NE(kv::arm::arm_read_pc(), KVFW_A53_64_ADD);
  ASSERT_TRUE(run_to_halt());
  EXPECT_EQ(kv::arm::arm_read_pc(), KVFW_A53_64_ADD);
  // kvfw_add(kvfw_wide, 0x100000001)
  EXPECT_EQ(kv::arm::arm_read_core_register(1), 0x100000001ull);
  EXPECT_EQ(kv::arm::arm_read_core_register(0), peek_value(KVFW_A53_64_WIDE, 8));
}

// The restart goes to the image's HLT, where the core stops again at once
// with every register as the debugger wrote it (X0 and X1 carried the raise
// to EL3 since: the cache holds theirs).
TEST_P(Armv8EndToEndTest, RegistersWrittenWhileHaltedReachTheCoreAndSurviveMemoryAccesses) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The position in this vector is the register number: 0 to 30 are the X registers, then come SP,
  // PC and CPSR. The order of the pushes must follow that numbering.
  std::vector<std::uint64_t> values;
  // The values differ from register to register and use the upper half as well: X0 gets
  // 0x0369D0369D0369CD. A swapped or truncated register therefore shows.
  for (std::uint32_t n = 0; n <= 30; ++n) values.push_back(0x0123456789ABCDEFull * (n + 3) + n);
  values.push_back(0xFFF00);
  values.push_back(KVFW_A53_64_BREAKPOINT);
  // This is 0x6000000D: the Z and C flags set, at EL3 on its own stack pointer.
  values.push_back(0x60000000 | 3u << 2 | 1u);
  for (std::uint32_t n = 0; n < values.size(); ++n) kv::arm::arm_write_core_register(n, values[n]);
  // Memory accesses borrow core registers to carry the address and the data. The register reads
  // after these two accesses show that the borrowed ones still report the values written above.
  EXPECT_EQ(kv::arm::arm_read_data_long(KVFW_A53_64_INITIALISED), 0x5EED6464u);
  std::vector<std::uint8_t> bytes(64);
  ASSERT_TRUE(kv::arm::arm_get_data_block(KVFW_A53_64_RESET_ENTRY, 64, 4, bytes.data(), nullptr));
  for (std::uint32_t n = 0; n < values.size(); ++n) EXPECT_EQ(kv::arm::arm_read_core_register(n), values[n]);

  ASSERT_TRUE(run_to_halt());
  EXPECT_EQ(cluster->core(0).last_halt_reason(), HaltReason::hlt_instruction);
  for (std::uint32_t n = 0; n < values.size(); ++n) {
    SCOPED_TRACE(n);
    if (n >= 2) {
      EXPECT_EQ(cluster->core(0).core_register(n), values[n]);
    }
    EXPECT_EQ(kv::arm::arm_read_core_register(n), values[n]);
  }
}

// The core halts at EL1 non-secure with its EL3 MMU on; the debugger works
// at EL3, secure, MMU off; the restart gives back all three.
TEST_P(Armv8EndToEndTest, TheRestartReturnsTheLevelSecurityStateAndMmuOfTheHalt) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The written level takes effect at the restart, so the core has to run once before it is at
  // EL1.
  kv::arm::arm_write_core_register(v8::kCpsr, kEl1h);
  kv::arm::arm_resume();
  kvemu::armv8::Armv8Core& core = cluster->core(0);
  ASSERT_EQ(core.el(), 1u);
  // Both EL3 registers are set in the emulated core while it runs, without the debugger knowing.
  // The halt must find and save these values by itself.
  core.set_system_register(SystemRegister::scr_el3, kNonSecureAarch64);
  core.set_system_register(SystemRegister::sctlr_el3, kSctlrMmuOn);
  ASSERT_TRUE(kv::arm::arm_halt());
  EXPECT_EQ(core.el(), 3u);
  EXPECT_FALSE(core.non_secure());
  EXPECT_EQ(core.system_register(SystemRegister::sctlr_el3) & v8::kSctlrM, 0u);
  // An access between the halt and the restart makes sure that the saved state outlives ordinary
  // debugger work.
  EXPECT_EQ(kv::arm::arm_read_data_long(KVFW_A53_64_INITIALISED), 0x5EED6464u);
  kv::arm::arm_resume();
  EXPECT_EQ(core.state(), RunState::running);
  EXPECT_EQ(core.el(), 1u);
  EXPECT_TRUE(core.non_secure());
  EXPECT_EQ(core.system_register(SystemRegister::sctlr_el3), kSctlrMmuOn);
  EXPECT_EQ(core.system_register(SystemRegister::scr_el3), kNonSecureAarch64);
}

TEST_P(Armv8EndToEndTest, MemorySinglyAndInMemoryAccessModeEqualsTheImage) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::vector<std::uint8_t> image = file_bytes(KVFW_A53_64_BIN);
  // The image was loaded at address 0, so an address is also an index into the file. Sixteen
  // addresses cover every alignment of each width: the word at 3, for instance, spans bytes 3 to 6
  // and crosses a word boundary.
  for (std::uint32_t a = 0; a < 16; ++a) {
    SCOPED_TRACE(a);
    EXPECT_EQ(kv::arm::arm_read_data_byte(a), image[a]);
    EXPECT_EQ(kv::arm::arm_read_data_word(a), image[a] | image[a + 1] << 8);
    EXPECT_EQ(kv::arm::arm_read_data_long(a), peek_value(a, 4));
  }
  EXPECT_EQ(kv::arm::arm_read_data_doublelong(8), peek_value(8, 8));
  // From offset 0x101 the first three bytes reach the word boundary at 0x104, and the other 4096
  // are 1024 whole words. The block thus needs both byte accesses and a long run in memory access
  // mode.
  std::vector<std::uint8_t> block(4099);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 13 + 5);
  kv::arm::arm_put_data_byte_block(kScratchRam + 0x101, 4099, block.data());
  EXPECT_EQ(peek(kScratchRam + 0x101, block.size()), block);
  std::vector<std::uint8_t> back(block.size());
  ASSERT_TRUE(kv::arm::arm_get_data_block(kScratchRam + 0x101, 4099, 4, back.data(), nullptr));
  EXPECT_EQ(back, block);
}

TEST_P(Armv8EndToEndTest, TheRunningImageCountsAndStopsOnItsHlt) {
  ASSERT_NO_FATAL_FAILURE(start());
  kv::arm::arm_resume();
  // The emulated cores advance as the debug port is accessed, so these polls are what gives the
  // image time to count. Their results do not matter.
  for (int access = 0; access < 10; ++access) kv::arm::arm_test_for_freeze();
  ASSERT_TRUE(kv::arm::arm_halt());
  const std::uint32_t counter = kv::arm::arm_read_data_long(KVFW_A53_64_COUNTER);
  EXPECT_GT(counter, 0u);
  EXPECT_EQ(counter, peek_value(KVFW_A53_64_COUNTER, 4));
  EXPECT_EQ(kv::arm::arm_read_data_doublelong(KVFW_A53_64_WIDE), peek_value(KVFW_A53_64_WIDE, 8));

  // The image looks at this flag as it runs and goes to its HLT once the flag is set.
  kv::arm::arm_write_data_long(KVFW_A53_64_BREAK_FLAG, 1);
  ASSERT_TRUE(run_to_halt());
  EXPECT_EQ(cluster->core(0).last_halt_reason(), HaltReason::hlt_instruction);
  // The PC reported is that of the HLT itself, not of the instruction after it.
  EXPECT_EQ(kv::arm::arm_read_pc(), KVFW_A53_64_BREAKPOINT);
}

TEST_P(Armv8EndToEndTest, TheSecondCoreRunsTheA32ImageInAarch32State) {
  ASSERT_NO_FATAL_FAILURE(start());
  kv::testing::make_core_current(2);
  // A32 instructions are 4 bytes long too, so 0x10 bytes give four addresses and three steps.
  const std::vector<std::uint32_t> expected = kv::testing::instruction_addresses(
      KV_ARM_OBJDUMP, KVFW_A53_32_ELF, KVFW_A53_32_RESET_ENTRY, KVFW_A53_32_RESET_ENTRY + 0x10);
  ASSERT_EQ(expected.size(), 4u);
  for (std::size_t k = 1; k < expected.size(); ++k) {
    SCOPED_TRACE(expected[k]);
    kv::arm::arm_single_step();
    EXPECT_EQ(kv::arm::arm_read_pc(), expected[k]);
  }
  kv::arm::arm_set_hardware_breakpoint(KVFW_A53_32_ADD, 1);
  ASSERT_TRUE(run_to_halt());
  EXPECT_EQ(cluster->core(1).last_halt_reason(), HaltReason::breakpoint);
  EXPECT_EQ(kv::arm::arm_read_pc(), KVFW_A53_32_ADD);
  EXPECT_EQ(kv::arm::arm_read_core_register(0), peek_value(KVFW_A53_32_COUNTER, 4));
  EXPECT_EQ(kv::arm::arm_read_core_register(1), 1u);
  // In AArch32 state the stack pointer is R13, and the back end's SP number has to lead to it.
  EXPECT_EQ(kv::arm::arm_read_core_register(v8::kSp), cluster->core(1).core_register(13));
  // AArch32 has no register under this number, and the read answers zero instead of failing.
  EXPECT_EQ(kv::arm::arm_read_core_register(20), 0u);
  EXPECT_EQ(kv::arm::arm_read_data_long(KVFW_A53_32_INITIALISED), 0x5EED1234u);
  EXPECT_EQ(kv::arm::arm_read_data_doublelong(KVFW_A53_32_INITIALISED),
            peek_value(KVFW_A53_32_INITIALISED, 8));
  // The first core stayed where it was.
  EXPECT_EQ(cluster->core(0).state(), RunState::halted);
}

// The suite runs once for each protocol, and the generator gives the cases readable names in place
// of index numbers.
INSTANTIATE_TEST_SUITE_P(Links, Armv8EndToEndTest,
                         ::testing::Values(Link{"Swd", kv::arm::kDapProtocolSwd},
                                           Link{"Jtag", kv::arm::kDapProtocolJtag}),
                         [](const ::testing::TestParamInfo<Link>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
