// The Cortex-M routines through the whole stack (probe byte protocol, USB
// probe, stand-in libusb, emulated probe, DP, MEM-AP) against the emulated
// Cortex-M4 running the test firmware, over SWD and over JTAG (one TAP, so
// blocks go through the probe's block commands).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cm_device_models.h"
#include "full_stack_target.h"
#include "instruction_listing.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/command_exception.h"
#include "kv/probe/probe_hooks.h"
#include "kvemu/arm/mdm_ap.h"
#include "kvemu/cortex_m/cortex_m_core.h"
#include "kvfw/firmware.h"

namespace {

using kvemu::cortex_m::CortexMCore;
using kvemu::cortex_m::HaltReason;
using kvemu::cortex_m::RunState;

// The Debug Exception and Monitor Control Register. Its bit 0 makes the core halt on reset.
constexpr std::uint32_t kDemcr = 0xE000EDFC;
// Besides holding test data, this area is read repeatedly to let the emulated core run, since it
// advances with debug accesses.
constexpr std::uint32_t kScratchRam = 0x20001000;
constexpr unsigned kPc = 15;
constexpr unsigned kXpsr = 16;

std::vector<std::uint8_t> firmware_image() {
  std::ifstream file(KVFW_M4_BIN, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  // Non-fatal: the caller goes on with an empty image, and the failure names the path that could
  // not be read.
  EXPECT_FALSE(bytes.empty()) << KVFW_M4_BIN;
  return bytes;
}

// Start addresses of the instructions in [first, last), from the disassembler.
std::vector<std::uint32_t> instruction_addresses(std::uint32_t first, std::uint32_t last) {
  return kv::testing::instruction_addresses(KV_ARM_OBJDUMP, KVFW_M4_ELF, first, last);
}

struct Link {
  const char* name;
  std::uint8_t protocol;
};
void PrintTo(const Link& link, std::ostream* out) { *out << link.name; }

// Builds the stack in stages. plug() wires the emulated device and describes it to the debugger,
// load_firmware() fills the flash, and connect_halted_at_reset() takes control of the core;
// start() runs the three in that order. Tests that need a secured device or a broken set-up call
// plug() alone and continue by themselves. Results are compared with the core object directly, so
// an error shared by the read and write paths is still seen.
class CortexMEndToEndTest : public ::testing::TestWithParam<Link> {
 protected:
  // An M4 behind AP 0; with `mdm`, a secured-flash family device with its MDM-AP at AP 1.
  static kvemu::cortex_m::CoreConfig m4() {
    return kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
  }

  void plug(kvemu::cortex_m::CoreConfig core_config, std::optional<kvemu::arm::MdmApConfig> mdm_config = {}) {
    core = std::make_shared<CortexMCore>(core_config);
    kv::testing::FullStackConfig config;
    config.protocol = GetParam().protocol;
    config.target.bus = core;
    config.target.device = core;
    config.target.mem_ap = kvemu::cortex_m::mem_ap_config_for(core_config.type);
    if (mdm_config) {
      mdm = std::make_shared<kvemu::arm::MdmAp>(*core, *mdm_config);
      // The index 1 here has to agree with mdm_apsel below, which tells the debugger where to look
      // for this port.
      config.extra_aps[1] = mdm;
    }
    // The configuration is moved away here, so later changes go through stack.target().
    ASSERT_TRUE(stack.open(std::move(config)));
    // A secured device keeps the debugger off its bus until it is erased.
    if (mdm) stack.target().mem_ap().set_gate(mdm);

    // These settings are the debugger's description of the device and must match what was plugged
    // in. With an MDM-AP, both the unsecure and the soft reset method switch to the ones that use
    // it; without one, reset goes through AIRCR.
    kv::arm::armDeviceSettingsType& device = kv::arm::arm_device_settings();
    device.hard_reset = kv::arm::hard_reset_low_during_debug_entry;
    device.low_power_support = kv::arm::kvlp_unsupported;
    device.mdm_exists = mdm_config.has_value();
    device.mdm_apsel = 1;
    device.unsecure_support = mdm_config ? kv::arm::unsecure_Norvid_normal : kv::arm::unsecure_unsupported;
    device.soft_reset = mdm_config ? kv::arm::soft_reset_mdm : kv::arm::soft_reset_aircr;
    kv::arm::current_core_settings().core_type = kv::arm::cortex_M4;
  }

  // Plugged in, firmware loaded, connected.
  void start(kvemu::cortex_m::CoreConfig core_config = m4()) {
    // Each stage depends on the one before. The wrapper stops at the first fatal failure, which
    // would otherwise only end the helper that hit it.
    ASSERT_NO_FATAL_FAILURE(plug(core_config));
    ASSERT_NO_FATAL_FAILURE(load_firmware());
    ASSERT_NO_FATAL_FAILURE(connect_halted_at_reset());
  }

  // Through the product's block write, checked with its block read.
  void load_firmware() {
    // Debug power comes first, then the debug module, and only then the memory transfers.
    ASSERT_TRUE(kv::arm::request_debug_power_up());
    ASSERT_TRUE(kv::arm::arm_enable_debug_module());
    const std::vector<std::uint8_t> image = firmware_image();
    const auto count = static_cast<std::uint32_t>(image.size());
    kv::arm::arm_put_data_byte_block(0, count, image.data());
    std::vector<std::uint8_t> back(image.size());
    // A non-zero filler, so a flag that the block read leaves untouched is not mistaken for
    // success.
    std::vector<std::uint8_t> flags(image.size(), 0xEE);
    ASSERT_TRUE(kv::arm::arm_get_data_block(0, count, 4, back.data(), flags.data()));
    EXPECT_EQ(back, image);
    EXPECT_EQ(flags, std::vector<std::uint8_t>(image.size(), 0));
    EXPECT_EQ(flash(count), image);
  }

  // Connects; the core must end halted at its reset entry with vector catch off.
  void connect_halted_at_reset() {
    // A Cortex-M takes its initial PC from the vector table at reset, so the firmware must already
    // be in flash for the core to end up at KVFW_M4_RESET_HANDLER.
    ASSERT_TRUE(kv::arm::force_background_mode());
    EXPECT_EQ(core->state(), RunState::halted);
    EXPECT_EQ(core->core_register(kPc), KVFW_M4_RESET_HANDLER);
    EXPECT_EQ(kv::arm::arm_read_pc(), KVFW_M4_RESET_HANDLER);
    expect_vector_catch_off();
  }

  // The clearing write may still wait in the queue: the read sends it first.
  void expect_vector_catch_off() {
    // Bit 0 is the reset vector catch; left on, it would halt the core at every later reset. The
    // value is checked first as the debugger sees it, then on the core itself.
    EXPECT_EQ(kv::arm::arm_read_data_long(kDemcr) & 1u, 0u);
    EXPECT_EQ(demcr() & 1u, 0u) << "vector catch left on";
  }

  // Resumes and waits a bounded number of times for the next halt.
  bool run_to_halt() {
    kv::arm::arm_resume();
    // At most 20 waits, so a breakpoint that never hits gives false instead of an endless loop.
    for (int wait = 0; wait < 20; ++wait)
      if (kv::arm::arm_wait_for_freeze()) return true;
    return false;
  }

  void connect_secured(bool yes);

  std::uint32_t demcr() {
    std::uint32_t value = 0;
    // Goes straight to the core's bus and so does not send anything the debugger still has queued.
    EXPECT_TRUE(core->read(kDemcr, 4, value));
    return value;
  }
  std::vector<std::uint8_t> peek(std::uint32_t address, std::size_t count) const {
    std::vector<std::uint8_t> bytes(count);
    EXPECT_TRUE(core->peek(address, bytes));
    return bytes;
  }
  std::vector<std::uint8_t> flash(std::size_t count) const { return peek(0, count); }
  std::uint32_t peek_word(std::uint32_t address) const {
    const std::vector<std::uint8_t> b = peek(address, 4);
    // The top byte is widened to unsigned before the shift by 24, because a promoted int could be
    // shifted into its sign bit.
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
  }

  kv::testing::FullStackTarget stack;
  std::shared_ptr<CortexMCore> core;
  // Null unless plug() was given an MDM configuration; plug() itself tests this to decide whether
  // to gate the bus.
  std::shared_ptr<kvemu::arm::MdmAp> mdm;
};

TEST_P(CortexMEndToEndTest, LoadsTheFirmwareAndConnectsHaltedAtTheResetEntry) {
  ASSERT_NO_FATAL_FAILURE(start());
  // JTAG with one TAP moves blocks with the probe's block commands; SWD shifts them.
  const bool jtag = GetParam().protocol == kv::arm::kDapProtocolJtag;
  // Compares two booleans: block transfers must have been recorded over JTAG and must be absent
  // over SWD.
  EXPECT_EQ(!stack.target().block_commands().transfers().empty(), jtag);
  EXPECT_TRUE(stack.target().block_commands().errors().empty());
}

// The stack as the debug library's assembly routine alone puts it together
// (FullStackTarget wires nothing of its own): the debug port's IDCODE, a halt
// of the running firmware, its registers and its memory.
TEST_P(CortexMEndToEndTest, TheAssembledStackIdentifiesHaltsAndReadsTheRunningFirmware) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(kv::arm::read_dp_register(kv::arm::kDpIdcode), stack.target().debug_port().config().idcode);

  kv::arm::arm_resume();
  // The values read do not matter. The accesses let the resumed core execute, so the counter is
  // above zero by the time of the halt.
  for (int access = 0; access < 10; ++access) kv::arm::arm_read_data_long(kScratchRam);
  ASSERT_TRUE(kv::arm::arm_halt());
  EXPECT_EQ(core->state(), RunState::halted);
  // Selectors 0 to 15 are R0 to R15 and 16 is xPSR. The core is halted, so both sides of the
  // comparison stand still.
  for (unsigned r = 0; r <= kXpsr; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(kv::arm::arm_read_core_register(r), core->core_register(r));
  }
  EXPECT_GT(kv::arm::arm_read_data_long(KVFW_M4_COUNTER), 0u);
  EXPECT_EQ(kv::arm::arm_read_data_long(KVFW_M4_COUNTER), peek_word(KVFW_M4_COUNTER));
  std::vector<std::uint8_t> code(64);
  ASSERT_TRUE(kv::arm::arm_get_data_block(KVFW_M4_RESET_HANDLER, 64, 4, code.data(), nullptr));
  EXPECT_EQ(code, peek(KVFW_M4_RESET_HANDLER, 64));
}

TEST_P(CortexMEndToEndTest, StepsInstructionByInstructionThenRunsAndHaltsAgain) {
  ASSERT_NO_FATAL_FAILURE(start());

  // The start-up code runs straight through its first instructions (16- and 32-bit).
  const std::vector<std::uint32_t> expected = instruction_addresses(KVFW_M4_RESET_HANDLER, 0x66);
  // Guards the loop below: with a short or empty listing it would pass after checking next to
  // nothing.
  ASSERT_GE(expected.size(), 12u);
  // expected[0] is where the core already stands after the connect, so step k must arrive at
  // expected[k].
  for (std::size_t k = 1; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    kv::arm::arm_single_step();
    EXPECT_TRUE(kv::arm::arm_test_for_freeze());
    EXPECT_EQ(kv::arm::arm_read_pc(), expected[k]);
    EXPECT_EQ(core->core_register(kPc), expected[k]);
  }
  // Each call has to cost exactly one step of the core, and connecting must not have used any.
  EXPECT_EQ(core->counters().steps, expected.size() - 1);

  kv::arm::arm_resume();
  for (int access = 0; access < 10; ++access) kv::arm::arm_read_data_long(kScratchRam);
  // Confirms that the core was really running, so the halt that follows has something to do.
  EXPECT_NE(core->state(), RunState::halted);
  ASSERT_TRUE(kv::arm::arm_halt());
  EXPECT_EQ(core->state(), RunState::halted);
  const std::uint32_t counter = kv::arm::arm_read_data_long(KVFW_M4_COUNTER);
  EXPECT_GT(counter, 0u);
  EXPECT_EQ(counter, peek_word(KVFW_M4_COUNTER));
  EXPECT_EQ(kv::arm::arm_read_pc(), core->core_register(kPc));
}

TEST_P(CortexMEndToEndTest, RegistersWrittenWhileHaltedReachTheCoreOnResume) {
  kvemu::cortex_m::CoreConfig config = m4();
  config.instructions_per_access = 0;  // the core stays where it is resumed
  ASSERT_NO_FATAL_FAILURE(start(config));

  struct Value {
    unsigned selector;
    std::uint32_t value;
  };
  std::vector<Value> values;
  // The values differ per register: R0 gets 0x11110000 and R12 gets 0xDDDD000C.
  for (unsigned r = 0; r <= 12; ++r) values.push_back({r, 0x11110000u * (r + 1) + r});
  // SP and MSP agree (CONTROL.SPSEL 0); the PC and xPSR (Thumb bit) stay runnable.
  values.push_back({13, 0x20008000});
  values.push_back({14, 0x000000D5});
  values.push_back({kPc, KVFW_M4_ADD});
  // The four condition flags N, Z, C and V plus the Thumb bit, bit 24.
  values.push_back({kXpsr, 0xF1000000});
  values.push_back({17, 0x20008000});
  values.push_back({18, 0x20004000});
  // Selector 20 packs CONTROL, FAULTMASK, BASEPRI and PRIMASK from the top byte down, so this sets
  // FAULTMASK and PRIMASK and leaves CONTROL at 0, as the stack pointer values above require.
  values.push_back({20, 0x00010001});
  // Selectors 64 to 95 are the floating-point registers S0 to S31. They start at the bit pattern
  // of 1.0, and S31 gets 0x3F9F001F.
  for (unsigned s = 0; s < 32; ++s) values.push_back({64 + s, 0x3F800000u + s * 0x00010001u});

  // Reading first puts every register in the cache, so the writes stay there.
  for (const Value& v : values) {
    SCOPED_TRACE(v.selector);
    EXPECT_EQ(kv::arm::arm_read_core_register(v.selector), core->core_register(v.selector));
    // A new value equal to the old one would make the later checks meaningless, as nobody could
    // tell whether it had been written.
    ASSERT_NE(core->core_register(v.selector), v.value);
  }
  for (const Value& v : values) kv::arm::arm_write_core_register(v.selector, v.value);
  for (const Value& v : values) {
    SCOPED_TRACE(v.selector);
    EXPECT_EQ(kv::arm::arm_read_core_register(v.selector), v.value);
    // The debugger must already report the new value while the core still holds the old one: the
    // writes are held back until the resume.
    EXPECT_NE(core->core_register(v.selector), v.value) << "written before the resume";
  }

  kv::arm::arm_resume();
  // These comparisons are made while the core is resumed. They hold because it executes nothing,
  // so no instruction changes a register.
  for (const Value& v : values) {
    SCOPED_TRACE(v.selector);
    EXPECT_EQ(core->core_register(v.selector), v.value);
  }
  ASSERT_TRUE(kv::arm::arm_halt());
  EXPECT_EQ(kv::arm::arm_read_core_register(kPc), KVFW_M4_ADD);
  EXPECT_EQ(kv::arm::arm_read_core_register(64 + 31), 0x3F800000u + 31 * 0x00010001u);
}

TEST_P(CortexMEndToEndTest, MemoryAtEveryWidthAndAlignment) {
  ASSERT_NO_FATAL_FAILURE(start());
  for (unsigned width : {1u, 2u, 4u, 8u}) {
    for (std::uint32_t offset = 0; offset < 4; ++offset) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", offset " << offset);
      // Each combination gets its own 0x40-byte slot, so earlier writes cannot disturb the bytes
      // checked around it. Width 4 at offset 3 uses slot 19 and address 0x200014C3.
      const std::uint32_t address = kScratchRam + 0x40 * (width * 4 + offset) + offset;
      // All eight bytes differ, so a swapped or repeated byte is noticed, and each combination
      // shifts them. Width 4 at offset 3 adds 7 to each byte and writes 0x4B3A2918.
      const std::uint64_t value = 0x8877665544332211ull + 0x0101010101010101ull * (width + offset);
      switch (width) {
        case 1:
          kv::arm::arm_write_data_byte(address, static_cast<std::uint8_t>(value));
          break;
        case 2:
          kv::arm::arm_write_data_word(address, static_cast<std::uint16_t>(value));
          break;
        case 4:
          kv::arm::arm_write_data_long(address, static_cast<std::uint32_t>(value));
          break;
        default:
          kv::arm::arm_write_data_doublelong(address, value);
          break;
      }
      // Little-endian in memory, nothing written around it.
      const std::vector<std::uint8_t> bytes = peek(address - 1, width + 2);
      EXPECT_EQ(bytes.front(), 0);
      EXPECT_EQ(bytes.back(), 0);
      for (unsigned b = 0; b < width; ++b)
        EXPECT_EQ(bytes[b + 1], static_cast<std::uint8_t>(value >> (8 * b)));

      std::uint64_t read = 0;
      switch (width) {
        case 1:
          read = kv::arm::arm_read_data_byte(address);
          break;
        case 2:
          read = kv::arm::arm_read_data_word(address);
          break;
        case 4:
          read = kv::arm::arm_read_data_long(address);
          break;
        default:
          read = kv::arm::arm_read_data_doublelong(address);
          break;
      }
      // Width 8 is handled apart because shifting a 64-bit value by 64 is undefined. Width 2 gives
      // 0xFFFF.
      const std::uint64_t mask = width == 8 ? ~0ull : (1ull << (8 * width)) - 1;
      EXPECT_EQ(read, value & mask);
    }
  }
}

TEST_P(CortexMEndToEndTest, BlockReadAcrossABusFaultFlagsOnlyTheFaultingBytes) {
  constexpr std::uint32_t kBlock = kScratchRam + 0x800;
  constexpr std::uint32_t kHoleFirst = kBlock + 0x14;
  // The last faulting address is included, so the hole covers 8 bytes, offsets 0x14 to 0x1B, with
  // good data before and after it.
  constexpr std::uint32_t kHoleLast = kBlock + 0x1B;
  kvemu::cortex_m::CoreConfig config = m4();
  config.fault_holes = {{kHoleFirst, kHoleLast}};
  ASSERT_NO_FATAL_FAILURE(start(config));
  std::vector<std::uint8_t> pattern(0x40);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(0xA0 + i);
  // Loaded directly into the core's memory, as a write through the debugger would run into the
  // hole.
  ASSERT_TRUE(core->load(kBlock, pattern));

  // The hole starts and ends on word boundaries, so no access is partly inside it and the same 8
  // bytes must be flagged at each size.
  for (std::uint32_t size : {1u, 2u, 4u}) {
    SCOPED_TRACE(testing::Message() << "access size " << size);
    std::vector<std::uint8_t> bytes(pattern.size());
    std::vector<std::uint8_t> flags(pattern.size(), 0xEE);
    // The result is false as soon as part of the block fails, but the call still has to deliver
    // the rest. The flags tell the two apart.
    EXPECT_FALSE(kv::arm::arm_get_data_block(kBlock, static_cast<std::uint32_t>(pattern.size()), size,
                                             bytes.data(), flags.data()));
    for (std::uint32_t i = 0; i < pattern.size(); ++i) {
      SCOPED_TRACE(i);
      const bool in_hole = kBlock + i >= kHoleFirst && kBlock + i <= kHoleLast;
      EXPECT_EQ(flags[i] != 0, in_hole);
      // The content of a flagged byte is not checked; only bytes outside the hole have a defined
      // value.
      if (!in_hole) {
        EXPECT_EQ(bytes[i], pattern[i]);
      }
    }
  }
  // The link is usable again afterwards.
  EXPECT_EQ(kv::arm::arm_read_data_long(kBlock), peek_word(kBlock));
}

// A secured device with the firmware in its flash; connects with the user answering `yes`.
void CortexMEndToEndTest::connect_secured(bool yes) {
  kvemu::arm::MdmApConfig secured;
  secured.secured = true;
  ASSERT_NO_FATAL_FAILURE(plug(m4(), secured));
  const std::vector<std::uint8_t> image = firmware_image();
  // Put into the flash directly, because the gate set up by plug() keeps debugger writes out while
  // the device is secured.
  ASSERT_TRUE(core->load(0, image));
  // Stands in for the user: it records the questions asked and answers them with say_yes.
  kv::testing::DialogHost dialogs(stack.host());
  dialogs.say_yes = yes;
  kv::arm::set_host_prompts_allowed(true);

  const bool connected = kv::arm::force_background_mode();

  // The whole list is compared, so a missing, repeated or additional question fails too.
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{"Device is secure. Erase to unsecure?"});
  EXPECT_EQ(mdm->erases(), yes ? 1 : 0);
  // Erased flash reads as 0xFF. After a refusal the firmware must be intact byte for byte.
  EXPECT_EQ(flash(image.size()), yes ? std::vector<std::uint8_t>(image.size(), 0xFF) : image);
  EXPECT_EQ((mdm->status() & 4u) != 0, !yes) << "secured status bit";
  EXPECT_EQ(connected, yes) << "a device left secured cannot be halted";
  if (!yes) return;
  ASSERT_TRUE(connected);
  EXPECT_EQ(core->state(), RunState::halted);
  // The erase took the vector table with it, so there is no known reset entry to expect. The PC is
  // only compared with the core's own.
  EXPECT_EQ(kv::arm::arm_read_pc(), core->core_register(kPc));
  expect_vector_catch_off();
}

TEST_P(CortexMEndToEndTest, YesToTheQuestionMassErasesTheSecuredDevice) { connect_secured(true); }

TEST_P(CortexMEndToEndTest, NoToTheQuestionLeavesTheSecuredDeviceAlone) { connect_secured(false); }

TEST_P(CortexMEndToEndTest, BreakpointAndWatchpointHaltTheFirmware) {
  ASSERT_NO_FATAL_FAILURE(start());

  kv::arm::arm_set_hardware_breakpoint(KVFW_M4_ADD, 1);
  ASSERT_TRUE(run_to_halt());
  EXPECT_EQ(core->last_halt_reason(), HaltReason::breakpoint);
  EXPECT_EQ(kv::arm::arm_read_pc(), KVFW_M4_ADD);
  // kvfw_add(kvfw_counter, 1)
  EXPECT_EQ(kv::arm::arm_read_core_register(0), peek_word(KVFW_M4_COUNTER));
  EXPECT_EQ(kv::arm::arm_read_core_register(1), 1u);
  // Left in place, this breakpoint would stop the next run at KVFW_M4_ADD again and hide what the
  // watchpoint does.
  kv::arm::arm_remove_hardware_breakpoint(1);

  // The range runs from the first to the last byte of the 4-byte counter.
  kv::arm::arm_set_watchpoint(KVFW_M4_COUNTER, KVFW_M4_COUNTER + 3, 1, 1);
  // The core is halted at the entry of the add, before the sum is stored, so the next store raises
  // the counter by exactly one.
  const std::uint32_t before = peek_word(KVFW_M4_COUNTER);
  ASSERT_TRUE(run_to_halt());
  EXPECT_EQ(core->last_halt_reason(), HaltReason::watchpoint);
  EXPECT_EQ(peek_word(KVFW_M4_COUNTER), before + 1) << "halted right after the store";
  EXPECT_TRUE(kv::arm::arm_remove_watchpoint(1));
  EXPECT_FALSE(kv::arm::arm_remove_watchpoint(1)) << "the comparator is gone";

  // Nothing stops the loop any more.
  kv::arm::arm_resume();
  for (int access = 0; access < 10; ++access) kv::arm::arm_read_data_long(kScratchRam);
  EXPECT_NE(core->state(), RunState::halted);
  // More than one further increment shows that the loop went on past the store that used to
  // trigger the watchpoint.
  EXPECT_GT(peek_word(KVFW_M4_COUNTER), before + 1);
}

// One hook left out of the assembly breaks the connect: without the preset
// upload that the cable reset asks for, the probe cannot run the JTAG shift
// packets. SWD needs no presets and connects all the same.
TEST_P(CortexMEndToEndTest, WithoutThePresetUploadOnlySwdConnects) {
  // An empty set replaces the hooks before plug() opens the probe, so the connect runs entirely
  // without them.
  kv::probe::install_probe_layer_hooks({});
  ASSERT_NO_FATAL_FAILURE(plug(m4()));
  const bool swd = GetParam().protocol == kv::arm::kDapProtocolSwd;
  bool connected = false;
  // A failed connect may return false or throw. Both leave connected at false, so the comparison
  // below covers either way.
  try {
    connected = kv::arm::request_debug_power_up() && kv::arm::force_background_mode();
  } catch (const kv::CommandException&) {
  }
  EXPECT_EQ(connected, swd);
  // Asks the core as well, so a connect that merely claims success or failure does not pass.
  EXPECT_EQ(core->state() == RunState::halted, swd);
}

// Each test runs once per link, and the returned string ends its name, as in a suffix of Swd or
// Jtag.
INSTANTIATE_TEST_SUITE_P(Links, CortexMEndToEndTest,
                         ::testing::Values(Link{"Swd", kv::arm::kDapProtocolSwd},
                                           Link{"Jtag", kv::arm::kDapProtocolJtag}),
                         [](const ::testing::TestParamInfo<Link>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
