// CM with the classic test algorithm on the emulated M4 through the whole
// stack: the preparation script runs on the core in file order, the code
// goes into RAM and is checked there, the file's CRC is tested, the routine
// table decides the commands, and the initialisation routine runs on the
// core once per CM. Then the page buffer reads the target through the
// emulated MEM-AP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "algorithm_memory.h"
#include "algorithm_rig.h"
#include "kv/prog/algo/algorithm_loader.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/page_buffer.h"
#include "kv/prog/command_table.h"
#include "kv/prog/link/cable_helpers.h"
#include "kv/transport/pci_delays.h"

namespace kvtest {
namespace {

using kv::prog::algo::loaded_algorithm;

class ClassicAlgorithm : public AlgorithmRig {};

// The stored check value against Python's: the file's CRC runs over the text
// as it is, which is binascii.crc_hqx of all but its last two bytes XOR those two.
TEST_F(ClassicAlgorithm, TheStoredCrcIsTheOneTheCheckComputes) {
  const std::string text = read_text(kClassic);
  const std::size_t end = text.find('\x1a');
  // Behind the end-of-text mark come exactly the two CRC bytes; a further byte would mean that the
  // wrong place is read below.
  ASSERT_EQ(end + 3, text.size());
  const std::string body = support.write_file("body.txt", text.substr(0, end));
  // The pointer closes the pipe with pclose on every way out, also when an ASSERT leaves the test
  // early. In the CRC the earlier bytes count with 16 bits of shift, which is what crc_hqx gives,
  // while the last two enter unshifted and so are just XORed in, high byte first.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(
      ::popen(("python3 -c \"import binascii,sys; t=open(sys.argv[1],'rb').read(); "
               "print(binascii.crc_hqx(t[:-2], 0) ^ int.from_bytes(t[-2:], 'big'))\" " +
               body)
                  .c_str(),
              "r"),
      ::pclose);
  ASSERT_TRUE(pipe);
  unsigned expected = 0;
  ASSERT_EQ(std::fscanf(pipe.get(), "%u", &expected), 1) << "python3 with binascii";
  // The file stores the low byte first. The casts matter where char is signed: a byte of 80 or
  // more would otherwise extend its sign into the upper bits.
  const unsigned stored =
      static_cast<unsigned char>(text[end + 1]) | static_cast<unsigned char>(text[end + 2]) << 8;
  EXPECT_EQ(stored, expected);
}

// One CM is followed through its effects: first what its routines left in RAM, then what was
// shown, then the module's data, and last the command flags derived from the routine table.
TEST_F(ClassicAlgorithm, CmLoadsChecksAndEnablesTheModule) {
  ASSERT_EQ(execute("CM " + kClassic + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
  // Read as halfwords, low one first, the word is 2200, which sets R2 to 0, and BE00, the
  // breakpoint that halts the core and ends the routine.
  EXPECT_EQ(ram_word(KVALGO_PREPARE_ROUTINE), 0xBE002200u) << "the script wrote its routine, then ran it";
  EXPECT_EQ(ram_word(KVALGO_INIT_COUNT), 1u) << "the initialisation routine ran on the core";
  EXPECT_EQ(ram_word(KVALGO_INIT_PARAMETER), 0xC0DEu) << "PARAM=3 went into the parameter area first";
  EXPECT_FALSE(shown("has been modified")) << "the file's CRC matches";
  EXPECT_TRUE(shown("Loading programming algorithm ... "));
  EXPECT_TRUE(shown("Kelvane test classic algorithm for the emulated M4")) << "the title lines are shown";

  const auto& module = loaded_algorithm().module;
  EXPECT_TRUE(module.module_selected);
  EXPECT_EQ(module.algorithm_address, 0x20000000u);
  EXPECT_EQ(module.module_start, KVALGO_FLASH_BASE);
  EXPECT_EQ(module.module_size, KVALGO_FLASH_SIZE);
  EXPECT_EQ(module.stack_pointer, KVALGO_CLASSIC_STACK);
  EXPECT_EQ(module.buffer_size, 0x6000u) << "the buffer above the stack grew to the largest size RAM holds";
  // The entry is cleared once the routine has run, so the module alone cannot start it again; the
  // next CM reads the table afresh and brings it back.
  EXPECT_EQ(module.entry(kv::prog::algo::kInitialisationEntry), 0u) << "run once per CM";
  EXPECT_NE(module.entry(19), 0u) << "the user function's routine";

  using namespace kv::prog;
  // The element type is spelled out because 19 is a plain int literal, and a braced list deduces
  // its type only when its elements agree.
  for (std::uint16_t on :
       std::initializer_list<std::uint16_t>{kBM, kBR, kEM, kEN, kPB, kPW, kPM, kPF, kVM, kVR, kUM,
                                            kUR, kSM, kRT, kDF, kSA, kGO, kPR, kVC, kCS, kPS, 19}) {
    EXPECT_TRUE(command_active(on)) << command_letters(on).view();
  }
  for (std::uint16_t off : {kEB, kEW, kSC, kVV, kPT, kCP})
    EXPECT_FALSE(command_active(off)) << command_letters(off).view();
  // A user function takes a command number from the table and shows the letters given in its USER=
  // line.
  EXPECT_EQ(command_letters(19).view(), "U1");
  bool listed = false;
  for (const CommandMenuRow& row : command_menu()) listed = listed || (row.command == 19 && row.active);
  EXPECT_TRUE(listed) << "the menu shows the user function";

  // The counter lies in target RAM and is not reset by loading, so 2 means one more run and not a
  // first run over again.
  ASSERT_EQ(execute("CM " + kClassic + " 0"), 0);
  EXPECT_EQ(ram_word(KVALGO_INIT_COUNT), 2u) << "a second CM runs it again";
}

// A routine of the table run as the erase and program commands run them:
// R13 the stack, R1 an address, R2 a length, R3 the buffer; R2 the result.
struct RoutineRun {
  std::uint32_t r1 = 0;
  std::uint32_t r2 = 0;
};
// Registers are set before the core starts, the stack pointer among them, because the routine uses
// them from its first instruction. The result registers may be read only after the halt. The halt
// is checked with EXPECT, as ASSERT cannot be used in a function that returns a value.
RoutineRun run_routine(std::uint32_t entry, std::uint32_t r1, std::uint32_t r2, std::uint32_t r3 = 0) {
  kv::prog::algo::AlgorithmTarget& target = kv::prog::algo::algorithm_target();
  target.write_register(kv::prog::algo::kStackPointer, KVALGO_CLASSIC_STACK);
  target.write_register(1, r1);
  target.write_register(2, r2);
  target.write_register(3, r3);
  target.run_from(loaded_algorithm().module.entry(entry));
  EXPECT_TRUE(target.wait_for_halt(2000)) << "routine " << entry << " ends on its BKPT";
  return {target.read_register(1), target.read_register(2)};
}

// The steps build on one another: seven bytes are programmed, found by the blank check, refused a
// conflicting overwrite, and finally erased. Changing their order changes what the later checks
// find in flash.
TEST_F(ClassicAlgorithm, ItsRoutinesBlankCheckEraseAndProgramThroughTheFlashController) {
  ASSERT_EQ(execute("CM " + kClassic + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
  // These are positions in the algorithm's routine table, passed to entry() to find where a
  // routine starts.
  constexpr std::uint32_t kBlankCheck = 6, kEraseModule = 10, kProgramWords = 12;
  const std::vector<std::uint8_t> data = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  kv::prog::algo::algorithm_target().write_block(KVALGO_CLASSIC_BUFFER, 7, data.data());

  EXPECT_EQ(run_routine(kProgramWords, 0x8001, 7, KVALGO_CLASSIC_BUFFER).r2, 0u);
  std::vector<std::uint8_t> flash_bytes(9);
  // The peek starts one byte before the programmed range and ends one behind it, so a routine
  // writing whole words without care for the edges would show up.
  ASSERT_TRUE(probe.core().peek(0x8000, flash_bytes));
  EXPECT_EQ(flash_bytes, (std::vector<std::uint8_t>{0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xFF}))
      << "an odd start and an odd end, the bytes beside them untouched";
  // The range 7FF0 to 800F begins with 17 blank bytes, 7FF0 to 8000. The check stops at 8001 and
  // leaves 8002 in R1, since it has already stepped past the byte.
  const RoutineRun check = run_routine(kBlankCheck, 0x7FF0, 0x20);
  EXPECT_NE(check.r2, 0u);
  EXPECT_EQ(check.r1, 0x8001u + 1) << "the first programmed address, plus one";
  // Programming can only clear bits. Going from 11 to 77 would have to set the bits of 66, so the
  // routine must report a failure in R2.
  EXPECT_NE(run_routine(kProgramWords, 0x8001, 1, KVALGO_CLASSIC_BUFFER + 6).r2, 0u)
      << "0x77 over 0x11 needs a bit set again";

  // Sector 5 is the last of six, so the erase can get through the earlier ones before it fails.
  // The trace is therefore emptied before the full erase, or those sectors could be listed twice.
  flash().set_protected(5, true);
  EXPECT_NE(run_routine(kEraseModule, KVALGO_FLASH_BASE, KVALGO_FLASH_SIZE).r2, 0u)
      << "the protected last sector stops the erase";
  flash().set_protected(5, false);
  flash().clear_trace();
  EXPECT_EQ(run_routine(kEraseModule, KVALGO_FLASH_BASE, KVALGO_FLASH_SIZE).r2, 0u);
  // The range 7F00 to 80FF crosses a sector border and takes in the bytes programmed above, which
  // must be blank again.
  EXPECT_EQ(run_routine(kBlankCheck, 0x7F00, 0x200).r2, 0u);
  std::vector<std::uint32_t> erased;
  for (const auto& event : flash().trace()) {
    EXPECT_EQ(event.kind, kvemu::cortex_m::FlashEventKind::erase_sector);
    erased.push_back(event.address);
  }
  EXPECT_EQ(erased, (std::vector<std::uint32_t>{0x0, 0x4000, 0x8000, 0xC000, 0x10000, 0x20000}))
      << "one erase per sector of the model";
}

// RE must work before any CM: it halts the core and leaves CM available, but selects no module.
TEST_F(ClassicAlgorithm, ResetBringsTheTargetIntoDebugWithoutAFile) {
  EXPECT_EQ(execute("RE"), 0);
  EXPECT_TRUE(shown("Target has been RESET and is active."));
  EXPECT_TRUE(probe.core().core_halted());
  EXPECT_TRUE(kv::prog::command_active(kv::prog::kCM));
  EXPECT_FALSE(loaded_algorithm().module.module_selected);
}

TEST_F(ClassicAlgorithm, TheLoadMakesTheStoredShiftFrequenciesCurrentUnlessTheFileSaysNot) {
  // The value goes into the stored settings only, so finding 7 among the current delays afterwards
  // shows that the load copied it.
  kv::transport::settings_pci_delays().NORMAL = 7;
  ASSERT_EQ(execute("CM " + kClassic + " 0"), 0);
  EXPECT_EQ(kv::transport::get_pci_delays().NORMAL, 7);
  const std::string file = variant("speed.arp", "SPEED_SHIFT_AFTER_ENABLE\r\n");
  ASSERT_EQ(execute("CM " + file + " 0"), 0);
  EXPECT_NE(kv::transport::get_pci_delays().NORMAL, 7) << "the reset table of the entry into debug stays";
}

TEST_F(ClassicAlgorithm, ABufferLeftAtItsSizeStillHoldsWholeBlocks) {
  // 400 hexadecimal bytes against the file's blocking mask FFF: four buffers to a block.
  const std::string file = variant("small_buffer.arp", "DO_NOT_EXPAND_BUFFER_SIZE\r\n");
  // The block size is the mask plus one, 1000, and 1000 divided by 400 is exactly 4.
  ASSERT_EQ(execute("CM " + file + " 0"), 0);
  EXPECT_EQ(loaded_algorithm().module.buffer_size, 0x400u);
  EXPECT_TRUE(loaded_algorithm().module.module_selected);
}

// Each variant puts its faulty line in front of the whole classic file, so the fault is met before
// the file's own lines. After each one no module may be left selected.
TEST_F(ClassicAlgorithm, TheFilesFaultsEndCmWithTheirCodes) {
  struct Case {
    const char* name;
    std::string line;
    std::int32_t code;
    const char* text;
  };
  // The routine in run.arp begins with 2201, which sets R2 to 1 before the breakpoint, and a
  // result other than 0 ends the load with 15. In blocks.arp a block of 600 would be one and a
  // half buffers of 400.
  const Case cases[] = {
      {"checksum.arp", "S30920000400DEADBEEF9B\r\n", 36, "Invalid algorithm line : S30920000400DEADBEEF9B"},
      {"version.arp", "REQUIRES_PROG_VERSION=6.90/\r\n", 14, "version 6.90 of the flash programmer."},
      {"field.arp", "DELAY=00x0/\r\n", 36, "Invalid programmer file : "},
      {"run.arp", "WRITE_LONG=BE002201/2000E000/\r\nSET_PC_AND_RUN=2000E000/\r\n", 15,
       "Error loading .ARP file : "},
      {"user.arp", "USER=broken\r\n", 12, ">Error: Invalid value in USER function definition in algorithm."},
      {"blocks.arp", "DO_NOT_EXPAND_BUFFER_SIZE\r\nBLOCKING_MASK=000005FF/\r\n", 14,
       "Error loading .ARP file : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this a text shown for an earlier case could satisfy the check of this one.
    sandbox.host.clear_output();
    const std::string file = variant(c.name, c.line);
    // An earlier case may have let the script write its routine here. Zeroing the word makes a
    // later nonzero value proof that this case acted on the target.
    probe.core().load(KVALGO_PREPARE_ROUTINE, std::vector<std::uint8_t>(4, 0));
    EXPECT_EQ(execute("CM " + file + " 0"), c.code);
    EXPECT_TRUE(shown(c.text)) << ::testing::PrintToString(sandbox.host.output());
    EXPECT_FALSE(loaded_algorithm().module.module_selected);
    // For these faults the header is judged before the script runs. The others are found later,
    // when the target may already have been written, so nothing is claimed about the word.
    if (c.code == 36 || std::string(c.name) == "version.arp") {
      EXPECT_EQ(ram_word(KVALGO_PREPARE_ROUTINE), 0u) << "a faulty header never acts on the target";
    }
    // The error code outlives the command, so it is cleared before the next case starts.
    prog_clear_programming_error();
  }
}

// With no added lines, the variant is the classic file cut off at its end-of-text mark, so there
// is no stored CRC to compare with. The value in the warning must be the one that file_crc16 gives
// for the same file, as four digits.
TEST_F(ClassicAlgorithm, AFileWithoutItsCrcIsWarnedAboutAndStillLoads) {
  const std::string file = variant("no_crc.arp", "");
  std::uint16_t crc = 0;
  kv::prog::file_crc16(crc, file);
  char expected[8];
  std::snprintf(expected, sizeof expected, "%04X", crc);
  EXPECT_EQ(execute("CM " + file + " 0"), 0);
  EXPECT_TRUE(shown(std::string("WARNING - Selected .ARP file has been modified. CRC16 = $") + expected));
  EXPECT_TRUE(loaded_algorithm().module.module_selected);
}

TEST_F(ClassicAlgorithm, TheBaseAddressComesFromTheLineOrTheFile) {
  EXPECT_EQ(execute("CM " + kClassic + " 1F000"), 0);
  EXPECT_EQ(loaded_algorithm().module.base_address, 0x1F000u);
  // User address 1F010 less base 1F000 plus module start 0 gives 10.
  EXPECT_EQ(kv::prog::algo::module_address(loaded_algorithm().module, 0x1F010), 0x10u);

  // The blanks in this file name must not end it early: the line carries no address, and a part of
  // the name must not be taken for one.
  const std::string from_file = variant("base in file.arp", "NO_BASE_ADDRESS=00010000/\r\n");
  EXPECT_EQ(execute("CM " + from_file), 0) << "a blank in the folder name, no address needed";
  EXPECT_EQ(loaded_algorithm().module.base_address, 0x10000u);

  // The count is taken before the failing CM. It rises by one all the same, so a CM that ends with
  // 39 has already run code on the target.
  const std::uint32_t runs = ram_word(KVALGO_INIT_COUNT);
  EXPECT_EQ(execute("CM " + kClassic), 39);
  EXPECT_TRUE(shown("Error - Choose Module command is missing the required Base Address parameter."));
  EXPECT_EQ(ram_word(KVALGO_INIT_COUNT), runs + 1) << "the module was enabled before the address was missed";
  prog_clear_programming_error();

  EXPECT_EQ(execute("CM " + support.path() + "/absent.arp 0"), 41);
  EXPECT_TRUE(shown(".ARP file does not exist."));
}

// Words lie low byte first in memory: of 20003000 the first byte is 00 and the fourth is 20.
TEST_F(ClassicAlgorithm, ThePageBufferReadsAPageWithOneBlockRead) {
  ASSERT_EQ(execute("CM " + kClassic + " 0"), 0);
  probe.clear_memory_accesses();
  kv::prog::algo::invalidate_page_buffer();
  EXPECT_EQ(kv::prog::algo::getmem_prim(0x20000000), 0x00)
      << "the table's first byte: the stack word 20003000";
  EXPECT_EQ(kv::prog::algo::getmem_prim(0x20000003), 0x20);
  EXPECT_EQ(kv::prog::algo::cached_read_long(0x20000004), KVALGO_CLASSIC_BUFFER);
  // These bytes are put into the core directly, behind the page buffer's back. The buffer is
  // invalidated before the next read so that it cannot answer from an older copy.
  probe.core().load(0x200007FC, std::vector<std::uint8_t>{1, 2, 3, 4});
  probe.clear_memory_accesses();
  kv::prog::algo::invalidate_page_buffer();
  // The two addresses are the first and last byte of one 1024-byte page. The first read fetches
  // the page in 256 word reads, and the second is answered from the buffer without going to the
  // target.
  EXPECT_EQ(kv::prog::algo::getmem_prim(0x20000400), ram_word(0x20000400) & 0xFF);
  EXPECT_EQ(kv::prog::algo::getmem_prim(0x200007FF), 4);
  const auto page = reads_between(0x20000400, 0x200007FF);
  EXPECT_EQ(page.size(), 1024u / 4) << "one block of word reads";
  EXPECT_EQ(probe.memory_accesses().size(), page.size()) << "and nothing else";
  // One byte past the page end is enough to fetch the whole next page.
  kv::prog::algo::getmem_prim(0x20000800);
  EXPECT_EQ(reads_between(0x20000800, 0x20000BFF).size(), 1024u / 4);
}

TEST_F(ClassicAlgorithm, AReloadIsQuietAndKeepsThePreservedStateOnlyWhenAsked) {
  const std::string file = variant("preserve.arp", "PRESERVE_RANGE=00001000/00001FFF/\r\n");
  ASSERT_EQ(execute("CM " + file + " 0"), 0);
  auto& algorithm = loaded_algorithm();
  ASSERT_EQ(algorithm.options.preserve_ranges.size(), 1u);
  // Marker bytes stand in for saved flash content: a reload that keeps them can be told from one
  // that builds the range anew from the file.
  algorithm.options.preserve_ranges[0].saved = {1, 2, 3};
  const std::uint32_t runs = ram_word(KVALGO_INIT_COUNT);
  sandbox.host.clear_output();

  // The caller sets the flag around the reload and takes it back afterwards; left set, it would
  // make the second reload below keep the old bytes too.
  algorithm.keep_preserved = true;
  kv::prog::algo::reload_algorithm();
  algorithm.keep_preserved = false;
  ASSERT_EQ(algorithm.options.preserve_ranges.size(), 1u);
  EXPECT_EQ(algorithm.options.preserve_ranges[0].saved, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(algorithm.file_name, file) << "the file and base address of the last CM";
  EXPECT_TRUE(algorithm.module.module_selected);
  EXPECT_EQ(ram_word(KVALGO_INIT_COUNT), runs + 1) << "a reload runs the initialisation again";
  EXPECT_TRUE(shown("Reloading programming algorithm ... "));
  EXPECT_TRUE(shown("done."));
  // The search minds upper and lower case, so "Reloading" does not match "Loading" and the check
  // can tell the two messages apart.
  EXPECT_FALSE(shown("Loading programming algorithm ... ")) << "the reload itself is quiet";

  // With the flag off, the range comes back from the file's line but its saved bytes are gone, so
  // whatever they held must have been used before.
  kv::prog::algo::reload_algorithm();
  ASSERT_EQ(algorithm.options.preserve_ranges.size(), 1u);
  EXPECT_TRUE(algorithm.options.preserve_ranges[0].saved.empty()) << "the file's range, read afresh";
}

// RAM with a hole the debugger cannot reach, inside the algorithm's code.
kvemu::cortex_m::CoreConfig core_with_hole() {
  // The limits are inclusive, so the hole is exactly one word, and the words on both sides stay
  // readable.
  kvemu::cortex_m::CoreConfig core = algorithm_m4();
  core.fault_holes.push_back({0x20000044, 0x20000047});
  return core;
}

class ClassicAlgorithmOverAHole : public AlgorithmRig {
 protected:
  // The hole has to be in the configuration before the core is built, so it is passed to the base
  // constructor and not set up later.
  ClassicAlgorithmOverAHole() : AlgorithmRig(core_with_hole()) {}
};

TEST_F(ClassicAlgorithmOverAHole, TheRamCopyIsCheckedAndUnreadableBytesAreReadAtEveryWidth) {
  EXPECT_EQ(execute("CM " + kClassic + " 0"), 14);
  EXPECT_TRUE(shown("Error loading .ARP file : " + kClassic + " at address 20000044"));
  EXPECT_FALSE(loaded_algorithm().module.module_selected);

  // With 16-byte pages, the page from 20000040 to 2000004F holds both the hole and readable bytes.
  // One bad word must not spoil its page: 20000045 gives the marker and 20000048 its real value.
  kv::prog::algo::set_page_size(16);
  probe.clear_memory_accesses();
  EXPECT_EQ(kv::prog::algo::getmem_prim(0x20000045), kv::prog::algo::kUnreadableMarker);
  EXPECT_NE(kv::prog::algo::getmem_prim(0x20000048), kv::prog::algo::kUnreadableMarker);
  std::vector<unsigned> widths;
  for (const auto& access : reads_between(0x20000044, 0x20000047)) widths.push_back(access.size);
  // Sorted when walked backwards means that the widths never grow from one try to the next. An
  // empty list would pass this too, so the set below also proves that each of the three widths was
  // tried.
  EXPECT_TRUE(std::is_sorted(widths.rbegin(), widths.rend())) << "32 bits, then 16, then 8";
  EXPECT_EQ(std::set<unsigned>(widths.begin(), widths.end()), (std::set<unsigned>{1, 2, 4}));
}

}  // namespace
}  // namespace kvtest
