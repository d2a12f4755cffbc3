// The flash controller model: erase to 0xFF by sector or all, programming
// that only clears bits, protection per sector, busy for a number of core
// instructions, the sector layout it reports, and the trace of what it did.
#include "core_fixture.h"

namespace kvemu::cortex_m::testing {
namespace {

// mixed_config sets no register base, so this has to agree with the one the model uses by default.
constexpr std::uint32_t kRegs = 0x400E0000;
constexpr std::uint32_t kCommand = kRegs + FlashController::kCommand,
                        kAddress = kRegs + FlashController::kAddress, kData = kRegs + FlashController::kData,
                        kStatus = kRegs + FlashController::kStatus;
// Lies outside the traced range of mixed_config and below the row source buffer, so the spin loop
// disturbs neither.
constexpr std::uint32_t kSpin = 0x20000100;

// 4 x 16 KiB, 1 x 64 KiB, 1 x 128 KiB over the 256 KiB flash.
CoreConfig mixed_config() {
  CoreConfig config = manual_config();
  FlashControllerConfig flash;
  // The runs are laid end to end from address 0: the small sectors end at 0x10000, the middle one
  // at 0x20000 and the last at 0x40000, exactly the flash size.
  flash.sectors = {{4, 0x4000}, {1, 0x10000}, {1, 0x20000}};
  flash.traced_debugger_writes = {{0x20000800, 0x20000FFF}};
  // The key lies in sector 0, which no test protects, so it can be programmed while other sectors
  // are protected.
  flash.unlock_address = 0x400;
  flash.unlock_key = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  config.flash_controller = flash;
  return config;
}

class FlashControllerTest : public CoreTest {
 protected:
  FlashControllerTest() : CoreTest(mixed_config()) {}

  // A core that spins in RAM, so that busy time can pass whatever happens to the flash.
  void SetUp() override {
    // start puts its program in flash, where an erase or a load of zeros would destroy it. Only
    // the move of the PC to the copy in RAM keeps the core running through those.
    start({kBranchSelf});
    debugger_.load_halfwords(kSpin, std::vector<std::uint16_t>{kBranchSelf});
    debugger_.set_reg(15, kSpin);
    debugger_.resume();
  }

  FlashController& controller() { return *core_.flash_controller(); }

  // Runs one command from the debugger; the status right after it.
  std::uint32_t command(FlashCommand which, std::uint32_t address, std::uint32_t data = 0) {
    // Writing COMMAND starts the operation, so the address and data have to be in their registers
    // first. The debugger's own accesses use up no busy time, so the status read afterwards still
    // shows the operation at its start.
    debugger_.write(kAddress, address);
    debugger_.write(kData, data);
    debugger_.write(kCommand, static_cast<std::uint32_t>(which));
    return debugger_.read(kStatus);
  }
  // Lets the busy time pass and clears the error bits.
  void settle() {
    // Longer than the operations these tests settle after, so the next command is not refused as
    // busy. The error bits clear by writing ones to them.
    core_.run_for(5000);
    debugger_.write(kStatus, FlashController::kErrorBits);
  }
  std::uint32_t flash_word(std::uint32_t address) { return debugger_.read(address); }
};

TEST_F(FlashControllerTest, ProgrammingOnlyClearsBitsAndErrorsAreStickyUntilCleared) {
  // Goes to the core directly rather than through the controller, so no busy time is pending when
  // the first command arrives.
  core_.mass_erase();
  struct Case {
    const char* what;
    FlashCommand command;
    std::uint32_t address;
    std::uint32_t data;
    std::uint32_t errors;
    std::uint32_t word_after;  // the word at address & ~3
  };
  // The order matters, since the first three cases share one word. 0x02244608 has no bit that
  // 0x12345678 lacks, so it can be programmed over it; going back would need bits to rise from 0
  // to 1, so the word stays as it was. A half-word at 0x1006 lands in the upper half of the word
  // at 0x1004.
  const Case cases[] = {
      {"a word into erased flash", FlashCommand::program_word, 0x1000, 0x12345678, 0, 0x12345678},
      {"clearing more bits of it", FlashCommand::program_word, 0x1000, 0x02244608, 0, 0x02244608},
      {"a bit from 0 back to 1", FlashCommand::program_word, 0x1000, 0x12345678,
       FlashController::kProgramError, 0x02244608},
      {"the upper half-word", FlashCommand::program_halfword, 0x1006, 0xAB00, 0, 0xAB00FFFF},
      {"a misaligned half-word", FlashCommand::program_halfword, 0x1009, 0, FlashController::kAddressError,
       0xFFFFFFFF},
      {"a misaligned word", FlashCommand::program_word, 0x100E, 0, FlashController::kAddressError,
       0xFFFFFFFF},
      {"past the flash", FlashCommand::program_word, 0x40000, 0, FlashController::kAddressError, 0},
      {"an unknown command", static_cast<FlashCommand>(9), 0x1010, 0, FlashController::kCommandError,
       0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint32_t status = command(c.command, c.address, c.data);
    EXPECT_EQ(status & FlashController::kErrorBits, c.errors);
    // The address just past the flash has no memory to read back.
    if (c.address < 0x40000) {
      EXPECT_EQ(flash_word(c.address & ~3u), c.word_after);
    }
    // Errors stay until written back as ones; a failed command is not busy.
    if (c.errors != 0) {
      EXPECT_EQ(status & FlashController::kBusy, 0u);
      debugger_.write(kStatus, c.errors);
      EXPECT_EQ(debugger_.read(kStatus) & FlashController::kErrorBits, 0u);
    }
    settle();
  }
}

TEST_F(FlashControllerTest, ReportsItsMixedSectorLayoutAndErasesOneSectorExactly) {
  const std::pair<std::uint32_t, std::uint32_t> expected[] = {{0x0, 0x4000},      {0x4000, 0x4000},
                                                              {0x8000, 0x4000},   {0xC000, 0x4000},
                                                              {0x10000, 0x10000}, {0x20000, 0x20000}};
  // The layout is read through a window: SectorSelect picks an index, and the start and size
  // registers then describe that sector.
  ASSERT_EQ(debugger_.read(kRegs + FlashController::kSectorCount), 6u);
  for (std::uint32_t k = 0; k < 6; ++k) {
    debugger_.write(kRegs + FlashController::kSectorSelect, k);
    EXPECT_EQ(debugger_.read(kRegs + FlashController::kSectorStart), expected[k].first) << k;
    EXPECT_EQ(debugger_.read(kRegs + FlashController::kSectorSize), expected[k].second) << k;
  }
  debugger_.write(kRegs + FlashController::kSectorSelect, 6);
  EXPECT_EQ(debugger_.read(kRegs + FlashController::kSectorSize), 0u) << "no sector past the last";

  // Zeros everywhere make each erased word stand out. The load bypasses the controller and its
  // rule that programming only clears bits.
  const std::vector<std::uint8_t> zeros(0x40000, 0);
  ASSERT_TRUE(core_.load(0, zeros));
  // Any address inside the 64 KiB sector erases all of it and nothing else.
  EXPECT_EQ(command(FlashCommand::erase_sector, 0x1ABCC) & FlashController::kErrorBits, 0u);
  // The four reads sit on both sides of both sector edges: the last word before it, its first and
  // last words, and the first word after it.
  EXPECT_EQ(flash_word(0xFFFC), 0u);
  EXPECT_EQ(flash_word(0x10000), 0xFFFFFFFFu);
  EXPECT_EQ(flash_word(0x1FFFC), 0xFFFFFFFFu);
  EXPECT_EQ(flash_word(0x20000), 0u);
  ASSERT_FALSE(controller().trace().empty());
  const FlashEvent& erase = controller().trace().back();
  EXPECT_EQ(erase.kind, FlashEventKind::erase_sector);
  // The trace records the start of the sector, not the 0x1ABCC the command was given.
  EXPECT_EQ(erase.address, 0x10000u);
  EXPECT_EQ(erase.size, 0x10000u);
}

TEST_F(FlashControllerTest, ProtectedSectorsRefuseEraseProgramAndMassErase) {
  // Sector 1 covers 0x4000 to 0x7FFF. The load below still fills it, as protection binds the
  // controller's commands and not direct loads.
  controller().set_protected(1, true);
  debugger_.write(kRegs + FlashController::kSectorSelect, 1);
  EXPECT_EQ(debugger_.read(kRegs + FlashController::kSectorProtected), 1u);
  const std::vector<std::uint8_t> zeros(0x40000, 0);
  ASSERT_TRUE(core_.load(0, zeros));

  EXPECT_EQ(command(FlashCommand::erase_sector, 0x4000) & FlashController::kErrorBits,
            FlashController::kProtectionError);
  settle();
  EXPECT_EQ(command(FlashCommand::mass_erase, 0) & FlashController::kErrorBits,
            FlashController::kProtectionError);
  settle();
  // 0x8000 is in an unprotected sector, so finding it still zero shows that the check comes before
  // any erasing.
  EXPECT_EQ(flash_word(0x8000), 0u) << "a refused mass erase erases no sector";
  EXPECT_EQ(flash_word(0x4000), 0u);

  // The sector is erased while open and then protected again, so that the program below meets
  // erased flash and can fail for its protection alone.
  controller().set_protected(1, false);
  EXPECT_EQ(command(FlashCommand::mass_erase, 0) & FlashController::kErrorBits, 0u);
  settle();
  controller().set_protected(1, true);
  EXPECT_EQ(command(FlashCommand::program_word, 0x4000, 0) & FlashController::kErrorBits,
            FlashController::kProtectionError);
  EXPECT_EQ(flash_word(0x4000), 0xFFFFFFFFu);
  EXPECT_EQ(flash_word(0x3FFFC), 0xFFFFFFFFu);
}

// A row of words from RAM in one operation: all of it or nothing, one row,
// from RAM only, as long as one word program.
TEST_F(FlashControllerTest, ARowProgramTakesItsWordsFromRamAllOrNothing) {
  constexpr std::uint32_t kRowSource = 0x20001000;
  // Each source word carries its own offset, so a word that lands in the wrong place shows up.
  // Flash word k of a row copied from the start must read 0xA0000000 + 4k.
  for (std::uint32_t k = 0; k < FlashController::kRowBytes; k += 4) debugger_.write(kRowSource + k, 0xA0000000u + k);
  struct Case {
    const char* what;
    std::uint32_t address;
    std::uint32_t source;
    std::uint32_t length;
    std::uint32_t errors;
  };
  // The last case depends on the first having filled the row at 0x800. At 0x804 it puts 0xA0000000
  // over 0xA0000004, which only clears a bit, but then 0xA0000004 over 0xA0000008, which would set
  // bit 2, so neither word may change. The source at 0x2000FFFC has one word inside the RAM and
  // the second beyond its end at 0x20010000.
  const Case cases[] = {
      {"a whole row", 0x800, kRowSource, FlashController::kRowBytes, 0},
      {"eight words inside a row", 0x1C20, kRowSource, 32, 0},
      {"across a row's end", 0x1FF0, kRowSource, 32, FlashController::kAddressError},
      {"longer than a row", 0x2000, kRowSource, FlashController::kRowBytes + 4, FlashController::kAddressError},
      {"no length", 0x2000, kRowSource, 0, FlashController::kAddressError},
      {"a length of no whole words", 0x2000, kRowSource, 6, FlashController::kAddressError},
      {"a misaligned flash address", 0x2002, kRowSource, 8, FlashController::kAddressError},
      {"a misaligned source", 0x2000, kRowSource + 2, 8, FlashController::kAddressError},
      {"a source in flash", 0x2000, 0x800, 8, FlashController::kAddressError},
      {"a source past the RAM", 0x2000, 0x2000FFFC, 8, FlashController::kAddressError},
      {"past the flash", 0x40000, kRowSource, 8, FlashController::kAddressError},
      // The first word only clears bits of the row written above; the second would set one.
      {"a second word whose bit goes from 0 to 1", 0x804, kRowSource, 8, FlashController::kProgramError},
  };
  core_.mass_erase();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    controller().clear_trace();
    std::vector<std::uint32_t> before;
    // Rounding down and wrapping keep the reads inside the flash for the bad addresses too: 0x2002
    // reads from 0x2000 and 0x40000 from 0. The words are saved because earlier cases may have
    // programmed them.
    for (std::uint32_t k = 0; k < 16; ++k) before.push_back(flash_word((c.address & ~3u) % 0x40000 + 4 * k));
    // The length has its own register, and DATA carries the RAM address of the source instead of a
    // value.
    debugger_.write(kRegs + FlashController::kRowLength, c.length);
    const std::uint32_t status = command(FlashCommand::program_row, c.address, c.source);
    EXPECT_EQ(status & FlashController::kErrorBits, c.errors);
    // A refused row program leaves an event too, with the length that was asked for.
    ASSERT_EQ(controller().trace().size(), 1u);
    EXPECT_EQ(controller().trace()[0].size, c.length);
    for (std::uint32_t k = 0; k < 16; ++k) {
      const std::uint32_t at = (c.address & ~3u) % 0x40000 + 4 * k;
      // An accepted row changes only the words within its length; a refused one changes none.
      const bool written = c.errors == 0 && 4 * k < c.length;
      EXPECT_EQ(flash_word(at), written ? 0xA0000000u + 4 * k : before[k]) << std::hex << at;
    }
    if (c.errors == 0) {
      // The loop above looks at 16 words only, so this checks the far end of a longer row.
      EXPECT_EQ(flash_word(c.address + c.length - 4), 0xA0000000u + c.length - 4);
      core_.run_for(15);
      EXPECT_NE(debugger_.read(kStatus) & FlashController::kBusy, 0u);
      core_.run_for(1);
      EXPECT_EQ(debugger_.read(kStatus) & FlashController::kBusy, 0u) << "as long as a word program";
    }
    settle();
  }
  controller().set_protected(1, true);
  debugger_.write(kRegs + FlashController::kRowLength, 8);
  EXPECT_EQ(command(FlashCommand::program_row, 0x4000, kRowSource) & FlashController::kErrorBits,
            FlashController::kProtectionError);
  EXPECT_EQ(flash_word(0x4000), 0xFFFFFFFFu);
}

TEST_F(FlashControllerTest, StaysBusyForItsInstructionsAndRefusesACommandMeanwhile) {
  core_.mass_erase();
  // Comparing the whole status shows that busy is set and no error is.
  EXPECT_EQ(command(FlashCommand::program_word, 0x100, 0x0), FlashController::kBusy);
  EXPECT_EQ(command(FlashCommand::program_word, 0x104, 0x0),
            FlashController::kBusy | FlashController::kCommandError);
  EXPECT_EQ(flash_word(0x104), 0xFFFFFFFFu) << "the refused command did nothing";
  // The refused command neither restarts nor extends the first one: 15 instructions leave it busy
  // and the 16th ends it.
  core_.run_for(15);
  EXPECT_NE(debugger_.read(kStatus) & FlashController::kBusy, 0u);
  core_.run_for(1);
  EXPECT_EQ(debugger_.read(kStatus) & FlashController::kBusy, 0u) << "16 instructions for a program";
  EXPECT_EQ(flash_word(0x100), 0u);
}

// The CRC-16 values are those the programming library's routine computes
// (0xBEEF over "123456789", 0x95B4 over sixteen erased bytes).
TEST_F(FlashControllerTest, ChecksumIsTheCrc16OfTheRangeAndBusyForALineAnInstruction) {
  const std::string digits = "123456789";
  std::vector<std::uint8_t> image(0x40000, 0xFF);
  // 0x3FFF7 plus nine bytes is 0x40000, so the digits end on the last byte of the flash.
  std::copy(digits.begin(), digits.end(), image.begin() + 0x3FFF7);
  ASSERT_TRUE(core_.load(0, image));
  // Uses the upper half too, which a 16-bit checksum could not, so finding it in DATA shows that
  // no result was written.
  constexpr std::uint32_t kUnchanged = 0xABCD1234;
  struct Case {
    const char* what;
    std::uint32_t address;
    std::uint32_t length;
    std::uint32_t initial;
    std::uint32_t errors;
    std::uint32_t data_after;
  };
  // DATA holds the starting value on the way in and the checksum on the way out, so a range can be
  // summed in pieces: the value for the first two digits, carried into the other seven, gives the
  // same 0xBEEF. The wrapping case ends at 0x100 + 0xFFFFFF80 = 0x80 in 32 bits, which looks like
  // an address inside the flash, so the range check must not rely on that sum.
  const Case cases[] = {
      {"the digits, up to the flash's last byte", 0x3FFF7, 9, 0, 0, 0xBEEF},
      {"the last seven digits after the first two", 0x3FFF9, 7, 0x3132 /* crc of 12 */, 0, 0xBEEF},
      {"sixteen erased bytes", 0x100, 16, 0, 0, 0x95B4},
      {"no byte keeps the initial value", 0x100, 0, 0x1234, 0, 0x1234},
      {"one byte past the flash", 0x3FFF8, 9, kUnchanged, FlashController::kAddressError, kUnchanged},
      {"a length that wraps the address space", 0x100, 0xFFFFFF80, kUnchanged, FlashController::kAddressError,
       kUnchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    debugger_.write(kRegs + FlashController::kLength, c.length);
    EXPECT_EQ(command(FlashCommand::checksum, c.address, c.initial) & FlashController::kErrorBits, c.errors);
    EXPECT_EQ(debugger_.read(kData), c.data_after);
    settle();
  }
  ASSERT_FALSE(controller().trace().empty());
  EXPECT_EQ(controller().trace().back().kind, FlashEventKind::checksum);

  // 1 KiB and one byte: 65 instructions busy, a command meanwhile refused.
  debugger_.write(kRegs + FlashController::kLength, 0x401);
  EXPECT_EQ(command(FlashCommand::checksum, 0x0), FlashController::kBusy);
  core_.run_for(64);
  EXPECT_EQ(command(FlashCommand::checksum, 0x0), FlashController::kBusy | FlashController::kCommandError);
  // Clears the error of the refused command while the checksum is still running, so that the final
  // status can be compared with zero.
  debugger_.write(kStatus, FlashController::kErrorBits);
  core_.run_for(1);
  EXPECT_EQ(debugger_.read(kStatus), 0u);
}

TEST_F(FlashControllerTest, ProgrammingTheWholeUnlockKeyLiftsAllProtection) {
  // Neither protected sector holds the key, so seeing both open later shows that the unlock
  // reaches beyond its own sector. Access control is a separate mark, reported through its own
  // register.
  controller().set_protected(1, true);
  controller().set_protected(5, true);
  controller().set_access_controlled(2, true);
  EXPECT_EQ(debugger_.read(kRegs + FlashController::kUnlockAddress), 0x400u);
  ASSERT_EQ(debugger_.read(kRegs + FlashController::kUnlockLength), 8u);
  // The key bytes are read as little-endian words: 0x11, 0x22, 0x33, 0x44 become 0x44332211.
  EXPECT_EQ(debugger_.read(kRegs + FlashController::kUnlockKey), 0x44332211u);
  EXPECT_EQ(debugger_.read(kRegs + FlashController::kUnlockKey + 4), 0x88776655u);
  EXPECT_EQ(debugger_.read(kRegs + FlashController::kUnlockKey + 8), 0u) << "nothing past the key";
  for (std::uint32_t k = 0; k < 6; ++k) {
    debugger_.write(kRegs + FlashController::kSectorSelect, k);
    EXPECT_EQ(debugger_.read(kRegs + FlashController::kSectorAccessControlled), k == 2 ? 1u : 0u) << k;
  }
  core_.mass_erase();

  EXPECT_EQ(command(FlashCommand::program_word, 0x400, 0x44332211) & FlashController::kErrorBits, 0u);
  settle();
  EXPECT_EQ(command(FlashCommand::program_word, 0x404, 0x88770000) & FlashController::kErrorBits, 0u);
  settle();
  EXPECT_TRUE(controller().is_protected(1)) << "a wrong second word leaves the protection";
  EXPECT_EQ(command(FlashCommand::erase_sector, 0x4000) & FlashController::kErrorBits,
            FlashController::kProtectionError);
  settle();

  // The wrong word left zeros where 0x6655 needs ones, so the sector has to be erased before the
  // right word can be programmed. This also removes the first half of the key.
  EXPECT_EQ(command(FlashCommand::erase_sector, 0x0) & FlashController::kErrorBits, 0u);
  settle();
  // The second word goes in first this time; the halves may come in either order, and the
  // protection falls once both are in flash.
  EXPECT_EQ(command(FlashCommand::program_word, 0x404, 0x88776655) & FlashController::kErrorBits, 0u);
  settle();
  EXPECT_TRUE(controller().is_protected(5)) << "half the key does nothing";
  EXPECT_EQ(command(FlashCommand::program_word, 0x400, 0x44332211) & FlashController::kErrorBits, 0u);
  settle();
  EXPECT_FALSE(controller().is_protected(1));
  EXPECT_FALSE(controller().is_protected(5));
  EXPECT_EQ(command(FlashCommand::erase_sector, 0x4000) & FlashController::kErrorBits, 0u);
}

// The program the algorithms use, hand-assembled: ADDRESS, DATA, COMMAND,
// then poll STATUS until busy clears; r1 the registers, r0 the command.
TEST_F(FlashControllerTest, TheCoreDrivesItThroughItsRegistersButCannotStoreToFlash) {
  core_.mass_erase();
  start({0x604A /* str r2,[r1,#4] */, 0x608B /* str r3,[r1,#8] */, 0x6008 /* str r0,[r1,#0] */,
         0x68CC /* ldr r4,[r1,#12] */, 0x07E4 /* lsls r4,r4,#31 */, 0xD1FC /* bne ldr */, kBkpt(0),
         kBranchSelf});
  // The shift by 31 leaves only the busy bit of STATUS in r4, so the bne loops while the result is
  // not zero and falls through to the breakpoint with r4 at 0.
  debugger_.set_reg(0, static_cast<std::uint32_t>(FlashCommand::program_word));
  debugger_.set_reg(1, kRegs);
  debugger_.set_reg(2, 0x2000);
  debugger_.set_reg(3, 0xCAFE0000);
  debugger_.resume();
  core_.run_for(1000);
  ASSERT_TRUE(core_.core_halted());
  EXPECT_EQ(core_.last_halt_reason(), HaltReason::breakpoint);
  EXPECT_EQ(flash_word(0x2000), 0xCAFE0000u);
  EXPECT_EQ(debugger_.reg(4), 0u) << "left the loop on a clear busy bit";
  // Three stores, then 16 busy instructions spent in the three-instruction loop.
  EXPECT_GE(core_.counters().instructions, 3u + 16u);
  ASSERT_EQ(controller().trace().size(), 1u);
  EXPECT_EQ(controller().trace()[0].instruction, 3u) << "the third instruction started it";

  // r0 is 0, so the store aims at the first word of the vector table, the initial stack pointer.
  // The core must use the controller; its direct store ends in lockup.
  start({kMovsR0(0), 0x6000 /* str r0,[r0] */, kBranchSelf});
  debugger_.resume();
  core_.run_for(10);
  EXPECT_EQ(core_.state(), RunState::locked_up);
  EXPECT_EQ(flash_word(0x0), 0x20001000u) << "the store did not reach the flash";
}

TEST_F(FlashControllerTest, TraceOrdersFlashOperationsAndTracedDebuggerWrites) {
  // This erase goes round the controller and leaves no event, so the trace starts with the program
  // command.
  core_.mass_erase();
  command(FlashCommand::program_word, 0x200, 0);
  debugger_.write(0x20000800, 1);  // traced
  debugger_.write(0x20000400, 1);  // not traced
  settle();
  command(FlashCommand::erase_sector, 0x200);
  const auto& trace = controller().trace();
  // The register writes made by command() are not recorded themselves, only the operations they
  // start.
  ASSERT_EQ(trace.size(), 3u);
  const FlashEventKind kinds[] = {FlashEventKind::program, FlashEventKind::debugger_write,
                                  FlashEventKind::erase_sector};
  for (std::size_t k = 0; k < trace.size(); ++k) {
    EXPECT_EQ(trace[k].sequence, k);
    EXPECT_EQ(trace[k].kind, kinds[k]);
  }
  EXPECT_EQ(trace[1].address, 0x20000800u);
  EXPECT_EQ(trace[1].size, 4u);
  // settle() ran the core between the two commands, so the instruction count has moved on.
  EXPECT_GT(trace[2].instruction, trace[0].instruction);
}

TEST(FlashControllerLayout, SectorsMustCoverTheFlashExactly) {
  // Against 256 KiB of flash these are one 4 KiB sector, 65 of them (0x41000 bytes), 64 of no
  // size, and a single sector two bytes short.
  const std::vector<std::vector<SectorRun>> bad = {
      {{1, 0x1000}}, {{0x41, 0x1000}}, {{64, 0}}, {{1, 0x3FFFE}}};
  for (const auto& sectors : bad) {
    CoreConfig config = manual_config();
    config.flash_controller = FlashControllerConfig{};
    config.flash_controller->sectors = sectors;
    EXPECT_THROW(CortexMCore core(config), std::invalid_argument);
  }
  // The first key would end at 0x40004, past the flash, and the second is not made of whole words.
  // The third is whole words inside the flash and is still refused.
  const std::pair<std::uint32_t, std::size_t> bad_keys[] = {{0x3FFFC, 8}, {0x100, 6}, {0x0, 0x1000}};
  for (const auto& [address, size] : bad_keys) {
    CoreConfig config = manual_config();
    config.flash_controller = FlashControllerConfig{};
    config.flash_controller->unlock_address = address;
    config.flash_controller->unlock_key.assign(size, 0);
    EXPECT_THROW(CortexMCore core(config), std::invalid_argument) << address << " " << size;
  }
  // With no sectors given, the model divides the 256 KiB itself, into 64 equal ones.
  CoreConfig uniform = manual_config();
  uniform.flash_controller = FlashControllerConfig{};
  CortexMCore core(uniform);
  EXPECT_EQ(core.flash_controller()->sectors().size(), 64u) << "4 KiB sectors by default";
}

}  // namespace
}  // namespace kvemu::cortex_m::testing
