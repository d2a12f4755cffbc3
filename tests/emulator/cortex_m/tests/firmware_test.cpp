/*
 * Runs firmware images on the emulated core and drives them as a debugger would, through
 * memory-mapped debug registers. Each test builds a FirmwareCore, which loads an image and halts
 * at the reset entry; the test then sets a breakpoint, a watchpoint or a flag, resumes, and
 * inspects registers and globals at the next halt. Symbol addresses come from macros rather than
 * being written out here. Tests that need known global values first run past the start-up code,
 * which clears them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "core_fixture.h"
#include "kvfw/firmware.h"

namespace kvemu::cortex_m::testing {
namespace {

// Addresses of one firmware build. two_halfwords has to be word-aligned, because a revision 0
// breakpoint comparator has no room for the low two address bits.
struct Image {
  const char* bin;
  std::uint32_t reset_handler;
  std::uint32_t counter;
  std::uint32_t float_result;
  std::uint32_t break_flag;
  std::uint32_t breakpoint;
  std::uint32_t two_halfwords;
};

const Image kM4 = {KVFW_M4_BIN,        KVFW_M4_RESET_HANDLER, KVFW_M4_COUNTER,      KVFW_M4_FLOAT_RESULT,
                   KVFW_M4_BREAK_FLAG, KVFW_M4_BREAKPOINT,    KVFW_M4_TWO_HALFWORDS};
const Image kM0p = {KVFW_M0P_BIN,        KVFW_M0P_RESET_HANDLER, KVFW_M0P_COUNTER,      KVFW_M0P_FLOAT_RESULT,
                    KVFW_M0P_BREAK_FLAG, KVFW_M0P_BREAKPOINT,    KVFW_M0P_TWO_HALFWORDS};

// A core of `type` with the image loaded over the bus, halted at its reset entry.
class FirmwareCore {
 public:
  FirmwareCore(CoreType type, const Image& image)
      : image_(image), core_(manual_config(type)), debugger_(core_) {
    std::ifstream file(image.bin, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    // A file that cannot be opened reads as no bytes and is reported here. The ASSERT macros
    // cannot be used in a constructor, so construction carries on.
    EXPECT_FALSE(bytes.empty()) << image.bin;
    debugger_.load(0, bytes);
    // The reset takes the stack pointer and entry address from the vector table, so the image has
    // to be in flash by now.
    debugger_.reset_and_catch();
  }

  // Runs until a halt; FALSE when none came within a generous budget.
  bool run_to_halt() {
    // Resuming first means a halt seen below is a new one. The budget is 1000 slices of 1000
    // instructions, a million in all.
    debugger_.resume();
    for (int slice = 0; slice < 1000 && !core_.core_halted(); ++slice) core_.run_for(1000);
    return core_.core_halted();
  }

  // Past the start-up code (which clears the globals): halted at the loop's first call.
  void run_into_loop() {
    debugger_.write(kFpCtrl, 3);
    // 0x40000000 selects the lower halfword and bit 0 enables the comparator. This is the revision
    // 0 layout, so the method suits the M4 and M0+ cores but not the M7.
    debugger_.write(kFpComp0, 0x40000001u | image_.two_halfwords);
    EXPECT_TRUE(run_to_halt());
    // Left in place, this breakpoint would halt every later pass of the loop before the event the
    // caller waits for.
    debugger_.write(kFpComp0, 0);
    EXPECT_EQ(debugger_.reg(kPc), image_.two_halfwords);
  }

  // A reference, so the image must outlive the object, as the namespace-scope ones do. core_ must
  // stay declared before debugger_, which is constructed from it.
  const Image& image_;
  CortexMCore core_;
  Debugger debugger_;
};

TEST(Firmware, ResetVectorCatchStopsAtTheResetHandler) {
  for (auto [type, image] : {std::pair{CoreType::m4, &kM4}, {CoreType::m0plus, &kM0p}}) {
    FirmwareCore fw(type, *image);
    EXPECT_TRUE(fw.debugger_.halted());
    EXPECT_EQ(fw.debugger_.reg(kPc), image->reset_handler);
    EXPECT_EQ(fw.debugger_.reg(kMsp), 0x20010000u);
  }
}

TEST(Firmware, FpbComparatorHaltsAtTheHalfwordItSelects) {
  struct Case {
    const char* what;
    CoreType type;
    unsigned revision;
    std::uint32_t comparator_offset;  // from kvfw_two_halfwords
    std::uint32_t replace;            // revision 0 only
    std::uint32_t halt_offset;
  };
  // In revision 0 the top two bits choose the halfword within the word: 0x40000000 the lower,
  // 0x80000000 the upper, 0xC0000000 both, which halts at the lower because it runs first.
  // Revision 1 has no such field and compares the whole address, so its case moves the comparator
  // itself by 2.
  const Case cases[] = {
      {"revision 0, lower halfword", CoreType::m4, 0, 0, 0x40000000, 0},
      {"revision 0, upper halfword", CoreType::m4, 0, 0, 0x80000000, 2},
      {"revision 0, both halfwords", CoreType::m4, 0, 0, 0xC0000000, 0},
      {"revision 1, upper halfword", CoreType::m7, 1, 2, 0, 2},
      {"breakpoint unit, upper halfword", CoreType::m0plus, 0, 0, 0x80000000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FirmwareCore fw(c.type, c.type == CoreType::m0plus ? kM0p : kM4);
    Debugger& d = fw.debugger_;
    const std::uint32_t address = fw.image_.two_halfwords + c.comparator_offset;
    const std::uint32_t comparator =
        c.revision == 1 ? address | 1u : c.replace | (address & 0x1FFFFFFCu) | 1u;
    d.write(kFpCtrl, 3);
    d.write(kFpComp0 + 4, comparator);
    ASSERT_TRUE(fw.run_to_halt());
    EXPECT_EQ(d.reg(kPc), fw.image_.two_halfwords + c.halt_offset);
    EXPECT_EQ(fw.core_.last_halt_reason(), HaltReason::breakpoint);
    EXPECT_TRUE(d.read(kDfsr) & 2u);

    // Past the function (nop, nop, bx lr) it hits again one pass of the loop
    // later; with the unit off it does not.
    const std::uint32_t counter = d.read(fw.image_.counter);
    // Four bytes on lies the bx lr, so resuming there leaves the function without meeting either
    // breakable halfword again.
    const std::uint32_t function_return = fw.image_.two_halfwords + 4;
    d.set_reg(kPc, function_return);
    ASSERT_TRUE(fw.run_to_halt());
    EXPECT_EQ(d.reg(kPc), fw.image_.two_halfwords + c.halt_offset);
    EXPECT_EQ(d.read(fw.image_.counter), counter + 1);
    d.write(kFpCtrl, 1);  // without KEY: ignored
    d.set_reg(kPc, function_return);
    ASSERT_TRUE(fw.run_to_halt());
    // KEY set with ENABLE clear turns the unit off, although the comparator is still programmed.
    d.write(kFpCtrl, 2);
    d.resume();
    fw.core_.run_for(5000);
    EXPECT_FALSE(fw.core_.core_halted());
  }
}

TEST(Firmware, DataWatchpointHaltsAfterTheAccessAndSetsMatched) {
  struct Case {
    std::uint32_t function;
    bool trace_enabled;
    bool halts;
  };
  // Function 5 matches reads, 6 writes and 7 both. The last case repeats 6 with trace disabled.
  for (const Case c :
       {Case{6, true, true}, Case{5, true, true}, Case{7, true, true}, Case{6, false, false}}) {
    SCOPED_TRACE(c.function);
    FirmwareCore fw(CoreType::m4, kM4);
    Debugger& d = fw.debugger_;
    fw.run_into_loop();
    d.write(kDemcr, c.trace_enabled ? 0x01000000 : 0);
    d.write(kDwtComp0, kM4.counter);
    // Ignores the low two address bits, so the match covers all four bytes of the counter.
    d.write(kDwtMask0, 2);
    d.write(kDwtFunction0, c.function);
    if (!c.halts) {
      d.resume();
      fw.core_.run_for(10000);
      EXPECT_FALSE(fw.core_.core_halted());
      EXPECT_FALSE(d.read(kDwtFunction0) & (1u << 24));  // the unit is off without TRCENA
      continue;
    }
    ASSERT_TRUE(fw.run_to_halt());
    EXPECT_EQ(fw.core_.last_halt_reason(), HaltReason::watchpoint);
    EXPECT_TRUE(d.read(kDfsr) & 4u);
    EXPECT_EQ(d.read(kDwtFunction0), (1u << 24) | c.function);
    EXPECT_EQ(d.read(kDwtFunction0), c.function);  // reading cleared MATCHED
    // Halted after the accessing instruction: a load or store just before the PC.
    std::uint32_t previous = 0;
    // Stepping back two bytes relies on the access being a 16-bit instruction; word loads and
    // stores with an immediate offset encode as 0x6000 to 0x6FFF.
    ASSERT_TRUE(fw.core_.read(d.reg(kPc) - 2, 2, previous));
    EXPECT_TRUE((previous & 0xF000u) == 0x6000u || (previous & 0xF800u) == 0x6800u) << std::hex << previous;
    // Start-up cleared the counter and the loop had only reached its first call, so the first
    // write stores 1.
    if (c.function == 6) {
      EXPECT_EQ(d.read(kM4.counter), 1u);
    }
  }
}

float as_float(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TEST(Firmware, FloatArithmeticRunsOnBothCoreTypes) {
  for (auto [type, image] : {std::pair{CoreType::m4, &kM4}, {CoreType::m0plus, &kM0p}}) {
    SCOPED_TRACE(static_cast<int>(type));
    FirmwareCore fw(type, *image);
    Debugger& d = fw.debugger_;
    fw.run_into_loop();
    d.write(kDemcr, 0x01000000);
    d.write(kDwtComp0, image->float_result);
    d.write(kDwtMask0, 0);
    d.write(kDwtFunction0, 6);
    // The passes give 1.75, 3.25 and 4.75, all exact in binary, so they can be compared for
    // equality. The halt comes at the store of the result, by which time the counter has already
    // been raised.
    for (std::uint32_t pass = 1; pass <= 3; ++pass) {
      ASSERT_TRUE(fw.run_to_halt());
      EXPECT_EQ(d.read(image->counter), pass);
      const float expected = static_cast<float>(pass) * 1.5f + 0.25f;
      EXPECT_EQ(as_float(d.read(image->float_result)), expected);
      if (type == CoreType::m4) {
        EXPECT_EQ(as_float(d.reg(64)), expected);  // the result is still in s0
      }
    }
  }
}

TEST(Firmware, BreakpointInstructionIsReachedThroughTheFlag) {
  FirmwareCore fw(CoreType::m4, kM4);
  Debugger& d = fw.debugger_;
  d.resume();
  fw.core_.run_for(3000);
  EXPECT_FALSE(fw.core_.core_halted());
  d.write(kM4.break_flag, 1);
  ASSERT_TRUE(fw.run_to_halt());
  EXPECT_EQ(d.reg(kPc), kM4.breakpoint);
  std::uint32_t instruction = 0;
  ASSERT_TRUE(fw.core_.read(kM4.breakpoint, 2, instruction));
  EXPECT_EQ(instruction, 0xBE2Au);
  // The firmware clears the flag before it reaches the instruction, so one request gives one halt.
  EXPECT_EQ(d.read(kM4.break_flag), 0u);
  EXPECT_EQ(fw.core_.last_halt_reason(), HaltReason::breakpoint);
}

}  // namespace
}  // namespace kvemu::cortex_m::testing
