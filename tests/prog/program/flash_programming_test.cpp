// Programming and erasing for real: the test algorithms (classic, running
// with one buffer and with two) in the emulated M4 drive its flash
// controller, reached through the whole stack of the library. An image
// made into S-records by srec_cat goes in as the host hands it over and is
// read back through the back end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>

#include "algorithm_memory.h"
#include "algorithm_rig.h"
#include "data_storage_exports.h"
#include "kv/dbinfo/per_core.h"
#include "kv/load/load_front_end.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/loaded_algorithm.h"

namespace kvtest {
namespace {

using Bytes = std::vector<std::uint8_t>;
using kvemu::cortex_m::FlashEventKind;

class FlashProgramming : public PacedAlgorithmRig {
 protected:
  explicit FlashProgramming(kvemu::cortex_m::CoreConfig core = algorithm_m4())
      : PacedAlgorithmRig(std::move(core)) {}

  // `bytes` at `address` as an S-record file of srec_cat's, handed to the library as a host does.
  void hand_over_image(const Bytes& bytes, std::uint32_t address) {
    const std::string binary = support.path() + "/image.bin";
    const std::string srec = support.path() + "/image.s19";
    std::ofstream(binary, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string command = "srec_cat " + binary + " -binary -offset " + std::to_string(address) +
                                " -o " + srec + " -motorola -address-length=4";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(hand_over_srecord_file(srec));
  }

  Bytes read_back(std::uint32_t address, std::uint32_t count) {
    Bytes bytes(count);
    Bytes failed(count);
    EXPECT_TRUE(
        kv::prog::algo::algorithm_target().read_block(address, count, 4, bytes.data(), failed.data()));
    EXPECT_EQ(std::count(failed.begin(), failed.end(), 1), 0);
    return bytes;
  }

  static Bytes random_bytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  }

  std::int32_t run(const std::string& line) {
    prog_clear_programming_error();
    return execute(line);
  }
};

TEST_F(FlashProgramming, PmProgramsARandomImageWithEveryKindOfAlgorithm) {
  // The whole flash with two buffers; a quarter of it with the others, to keep the run short.
  struct Kind {
    std::string file;
    std::uint32_t bytes;
  };
  const Kind kinds[] = {{kClassic, 0x10000}, {kRunningOneBuffer, 0x10000}, {kRunning, KVALGO_FLASH_SIZE}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.file);
    const Bytes image = random_bytes(kind.bytes, 54);
    hand_over_image(image, 0);
    ASSERT_EQ(run("CM " + kind.file + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
    ASSERT_EQ(run("EM"), 0) << ::testing::PrintToString(sandbox.host.output());
    EXPECT_EQ(read_back(0x3FF00, 0x100), Bytes(0x100, 0xFF));
    flash().clear_trace();
    ASSERT_EQ(run("PM"), 0) << ::testing::PrintToString(sandbox.host.output());
    EXPECT_TRUE(shown("Processing Object File Data ... "));
    EXPECT_TRUE(shown("Programming."));
    EXPECT_TRUE(shown("Programmed."));
    for (const auto& event : flash().trace()) ASSERT_EQ(event.errors, 0u);
    EXPECT_EQ(read_back(0, kind.bytes), image);
    if (kind.bytes < KVALGO_FLASH_SIZE) {
      EXPECT_EQ(read_back(kind.bytes, 0x100), Bytes(0x100, 0xFF)) << "nothing beyond the image";
    }
  }
}

// The running algorithm idles through VM's reads halted, then runs on: a
// command after VM still reaches it.
TEST_F(FlashProgramming, VmReadsWithTheRunningAlgorithmHaltedAndLetsItRunOn) {
  const Bytes image = random_bytes(0x4000, 11);
  hand_over_image(image, 0x8000);
  ASSERT_EQ(run("CM " + kRunning + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
  ASSERT_EQ(run("PM"), 0) << ::testing::PrintToString(sandbox.host.output());
  const kvemu::cortex_m::CoreCounters before = probe.core().counters();
  ASSERT_EQ(run("VM"), 0) << ::testing::PrintToString(sandbox.host.output());
  EXPECT_TRUE(shown("Verified."));
  const kvemu::cortex_m::CoreCounters after = probe.core().counters();
  EXPECT_EQ(after.halts, before.halts + 1);
  // 0x1000 word reads with the core running would execute ten instructions
  // each; the accesses around the halt and the resume execute some.
  EXPECT_LT(after.instructions - before.instructions, 5000u);
  EXPECT_FALSE(probe.core().core_halted());
  ASSERT_EQ(run("EM"), 0) << ::testing::PrintToString(sandbox.host.output());
  EXPECT_EQ(read_back(0x8000, 0x100), Bytes(0x100, 0xFF));
}

TEST_F(FlashProgramming, WithTwoBuffersOneLoadsWhileTheOtherPrograms) {
  hand_over_image(random_bytes(0x4000, 7), 0x8000);
  ASSERT_EQ(run("CM " + kRunning + " 0"), 0);
  flash().clear_trace();
  ASSERT_EQ(run("PM"), 0) << ::testing::PrintToString(sandbox.host.output());
  // Debugger writes into one buffer while the flash takes the words of the other.
  std::size_t overlapping = 0;
  bool programming = false;
  std::uint32_t programming_from = 0;
  for (const auto& event : flash().trace()) {
    if (event.kind == FlashEventKind::program) {
      programming = true;
      continue;
    }
    if (event.kind != FlashEventKind::debugger_write) continue;
    const bool to_b = event.address >= KVALGO_RUNNING_BUFFER_B;
    if (programming && to_b != (programming_from >= KVALGO_RUNNING_BUFFER_B)) ++overlapping;
    programming_from = event.address;
    programming = false;
  }
  EXPECT_GT(overlapping, 0u);
}

TEST_F(FlashProgramming, ABaseAddressOtherThanTheModuleStartMovesEveryCommand) {
  const Bytes image = random_bytes(0x200, 3);
  hand_over_image(image, 0x10004000);
  ASSERT_EQ(run("CM " + kRunning + " 10000000"), 0);
  ASSERT_EQ(run("PM"), 0) << ::testing::PrintToString(sandbox.host.output());
  EXPECT_EQ(read_back(0x4000, 0x200), image);
  sandbox.host.clear_output();
  ASSERT_EQ(run("PB 10004300 12 34"), 0) << ::testing::PrintToString(sandbox.host.output());
  EXPECT_EQ(read_back(0x4300, 2), (Bytes{0x12, 0x34}));
  ASSERT_EQ(run("ER 10004000 10007FFE"), 0) << ::testing::PrintToString(sandbox.host.output());
  EXPECT_EQ(read_back(0x4000, 0x400), Bytes(0x400, 0xFF));
  EXPECT_TRUE(shown(" Range 00004000-00007FFF")) << "the sector at module address 4000";
}

TEST_F(FlashProgramming, ABlankCheckNamesTheFirstByteThatIsNotErased) {
  ASSERT_EQ(run("CM " + kRunning + " 0"), 0);
  ASSERT_EQ(run("PB 1235 5A"), 0) << ::testing::PrintToString(sandbox.host.output());
  sandbox.host.clear_output();
  EXPECT_EQ(run("BR 1200 12FF"), 27);
  EXPECT_TRUE(shown("Module byte not erased at address $00001235 byte is $5A."))
      << ::testing::PrintToString(sandbox.host.output());
  EXPECT_EQ(run("BR 1236 12FF"), 0);
  EXPECT_TRUE(shown("Erased."));
}

TEST_F(FlashProgramming, EraseCommandsKeepThePreservedRange) {
  const Bytes image = random_bytes(0x8000, 11);
  hand_over_image(image, 0);
  // After the file's title line.
  std::string text = read_text(kRunning);
  text = text.substr(0, text.find('\x1a'));
  text.insert(text.find('\n') + 1, "PRESERVE_RANGE=00004010/0000401F/\r\n");
  const std::string file = support.write_file("preserving.arp", text);
  for (const std::string erase : {"EM", "EN", "ER 4000 7FFE", "EO"}) {
    SCOPED_TRACE(erase);
    // The whole image, the preserved range too, through a file that preserves nothing.
    ASSERT_EQ(run("CM " + kRunning + " 0"), 0);
    ASSERT_EQ(run("EM"), 0);
    ASSERT_EQ(run("PM"), 0);
    ASSERT_EQ(run("CM " + file + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
    sandbox.host.clear_output();
    ASSERT_EQ(run(erase), 0) << ::testing::PrintToString(sandbox.host.output());
    EXPECT_TRUE(shown("Preserving data range $00004010-$0000401F before erase ... "));
    EXPECT_TRUE(shown("Re-programming preserved data range $00004010-$0000401F"));
    EXPECT_EQ(read_back(0x4010, 0x10), Bytes(image.begin() + 0x4010, image.begin() + 0x4020));
    EXPECT_EQ(read_back(0x4000, 0x10), Bytes(0x10, 0xFF));
    EXPECT_EQ(read_back(0x4020, 0x10), Bytes(0x10, 0xFF));
  }
}

TEST_F(FlashProgramming, FailuresEndTheCommandWithTheirCodes) {
  hand_over_image(random_bytes(0x100, 5), 0x10000);
  flash().set_protected(4, true);  // the 64 KiB sector at 10000
  ASSERT_EQ(run("CM " + kRunning + " 0"), 0);
  EXPECT_EQ(run("PM"), 18) << "the algorithm answers FF for a protected sector";
  EXPECT_TRUE(shown("Error during programming."));
  EXPECT_EQ(run("ER 10000 1FFFE"), 7);
  EXPECT_TRUE(shown("ERROR: Flash Protection enabled. 00010000-0001FFFF"));
  EXPECT_TRUE(shown("ERROR: No ranges to erase"));
  EXPECT_EQ(run("EM"), 24);
  EXPECT_TRUE(shown("Module could not be erased."));
  EXPECT_FALSE(kv::prog::algo::loaded_algorithm().module.module_selected);

  ASSERT_EQ(run("CM " + kRunning + " 0"), 0);
  EXPECT_EQ(run("ER 1000 2FFF"), 29);
  // An algorithm that stops answering.
  ASSERT_TRUE(probe.core().write(0xE000EDF0, 4, 0xA05F0003));
  EXPECT_EQ(run("BM"), 72);
  EXPECT_TRUE(shown("Error! Blank Check timed out!"));
  EXPECT_FALSE(shown("locked up")) << "a halted core is no locked-up one";
}

// Its code overwritten with undefined instructions, the algorithm faults on
// its next poll: the core locks up, and the time-out says where.
TEST_F(FlashProgramming, AnAlgorithmThatFaultsEndsWith72AndTheCoreLockedUpAtItsPc) {
  ASSERT_EQ(run("CM " + kRunning + " 0"), 0);
  constexpr std::uint32_t kUndefinedPair = 0xDE00DE00;  // udf #0, twice
  for (std::uint32_t at = 0x20000000; at < KVALGO_RUNNING_STACK - 0x1000; at += 4)
    ASSERT_TRUE(probe.core().write(at, 4, kUndefinedPair));
  EXPECT_EQ(run("BM"), 72);
  EXPECT_TRUE(shown("Error! Blank Check timed out!"));
  const std::regex locked(R"(The flash algorithm's core locked up at PC \$(2000[01][0-9A-F]{3})\.)");
  const auto& lines = sandbox.host.output();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return std::regex_search(line, locked);
  })) << ::testing::PrintToString(lines);
  EXPECT_EQ(probe.core().state(), kvemu::cortex_m::RunState::halted) << "halted to read its registers";
}

TEST_F(FlashProgramming, ACancelledProgrammingEndsWithCode1) {
  hand_over_image(random_bytes(0x100, 5), 0);
  ASSERT_EQ(run("CM " + kRunning + " 0"), 0);
  ASSERT_EQ(run("EM"), 0);
  kv::prog::raise_abort_requests(1);
  EXPECT_EQ(execute("PM"), 1);
  EXPECT_TRUE(shown("Canceled by user."));
}

class FlashProgrammingOnSmallSectors : public FlashProgramming {
 protected:
  static kvemu::cortex_m::CoreConfig small_sectors() {
    kvemu::cortex_m::CoreConfig core = algorithm_m4();
    core.flash_controller->sectors = {{64, 0x1000}};
    return core;
  }
  FlashProgrammingOnSmallSectors() : FlashProgramming(small_sectors()) {}
};

// An object range that starts on a sector's last byte needs that sector too.
TEST_F(FlashProgrammingOnSmallSectors, AnObjectRangeFromASectorsLastByteErasesThatSector) {
  ASSERT_TRUE(probe.core().load(0, Bytes(0x3000, 0x00)));
  hand_over_image(Bytes(0x102, 0x5A), 0x0FFF);
  ASSERT_EQ(run("CM " + kRunning + " 0"), 0);
  flash().clear_trace();
  ASSERT_EQ(run("EO"), 0) << ::testing::PrintToString(sandbox.host.output());
  std::vector<std::uint32_t> erased;
  for (const auto& event : flash().trace())
    if (event.kind == FlashEventKind::erase_sector) erased.push_back(event.address);
  EXPECT_EQ(erased, (std::vector<std::uint32_t>{0x0000, 0x1000}));
  EXPECT_EQ(read_back(0x0000, 0x2000), Bytes(0x2000, 0xFF));
  EXPECT_EQ(read_back(0x2000, 0x10), Bytes(0x10, 0x00)) << "the sector after the range keeps its bytes";
}

// Sectors of one buffer's size: protecting one fails exactly one block.
class FlashProgrammingOnBlockSectors : public FlashProgramming {
 protected:
  static kvemu::cortex_m::CoreConfig block_sectors() {
    kvemu::cortex_m::CoreConfig core = algorithm_m4();
    core.flash_controller->sectors = {
        {KVALGO_FLASH_SIZE / KVALGO_RUNNING_BUFFER_SIZE, KVALGO_RUNNING_BUFFER_SIZE}};
    return core;
  }
  FlashProgrammingOnBlockSectors() : FlashProgramming(block_sectors()) {}
};

// A block that fails between blocks that program must fail the run, whichever
// buffer it went through and however late its answer is read.
TEST_F(FlashProgrammingOnBlockSectors, OneFailingBlockInTheMiddleFailsTheRun) {
  const Bytes image = random_bytes(7 * KVALGO_RUNNING_BUFFER_SIZE, 11);
  hand_over_image(image, 0);
  flash().set_protected(2, true);
  for (const std::string& file : {kClassic, kRunningOneBuffer, kRunning}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(run("CM " + file + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
    sandbox.host.clear_output();
    EXPECT_EQ(run("PM"), 18);
    EXPECT_TRUE(shown("Error during programming."));
    EXPECT_FALSE(shown("Programmed."));
  }
}

TEST_F(FlashProgrammingOnSmallSectors, ARangeOverTwoSectorsIsOneEraseRangeCommand) {
  ASSERT_EQ(run("CM " + kRunning + " 0"), 0);
  flash().clear_trace();
  ASSERT_EQ(run("ER 1000 2FFE"), 0) << ::testing::PrintToString(sandbox.host.output());
  EXPECT_TRUE(shown(" Range 00001000-00002FFF"));
  EXPECT_TRUE(shown("Erased successfully."));
  std::vector<std::uint32_t> erased;
  for (const auto& event : flash().trace())
    if (event.kind == FlashEventKind::erase_sector) erased.push_back(event.address);
  EXPECT_EQ(erased, (std::vector<std::uint32_t>{0x1000, 0x2000}));
}

}  // namespace
}  // namespace kvtest
