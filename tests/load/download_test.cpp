// The object download, the direct S-record load and verify and the load
// commands with S-record, Intel HEX, ELF, IEEE-695 and ImageCraft files
// through the whole stack
// (back-end block writes, probe byte protocol, stand-in libusb, emulated
// probe) against the emulated Cortex-M4, its RAM and its flash behind a bus
// overlay that keeps the write runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "debug_records_view.h"
#include "full_stack_target.h"
#include "ieee695_writer.h"
#include "imagecraft_fixtures.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/host_services.h"
#include "kv/load/load_commands.h"
#include "kv/load/load_services.h"
#include "kv/load/object_download.h"
#include "kv/testing/temp_dir.h"
#include "kvemu/arm/write_monitor_bus.h"
#include "kvemu/cortex_m/cortex_m_core.h"
#include "kvfw/firmware.h"
#include "record_writer.h"
#include "recording_load_services.h"

namespace kvemu::arm {
// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// `WriteRun`. Both numbers come out in hex: a run of 4096 bytes at the start of RAM prints as
// {20000000, 1000}.
void PrintTo(const WriteRun& r, std::ostream* out) {
  *out << std::hex << "{" << r.address << ", " << r.bytes << "}";
}
}  // namespace kvemu::arm

namespace kv::load::testing {
namespace {

using kvemu::arm::WriteRun;
using kvemu::cortex_m::CortexMCore;

constexpr std::uint32_t kRam = 0x20000000;
// The last address inside the flash, not its size: 256 KiB ends at 0x3FFFF. `ignore_writes` is
// given it as the end of its range.
constexpr std::uint32_t kFlashLast = 256 * 1024 - 1;
constexpr unsigned kPc = 15;
constexpr unsigned kXpsr = 16;
// Bit 24 of xPSR is the Thumb state bit. Cortex-M executes Thumb code only, so starting with the
// bit clear faults on the first instruction.
constexpr std::uint32_t kThumbBit = 1u << 24;
constexpr std::uint8_t kEscapeKey = 27;

// A command line split at blanks, as the interpreter's parser gives its words.
class Command {
 public:
  // The stream reads `text_`, since `text` has already been moved from. `text_` keeps its blanks
  // while `words_` loses them: "HLOAD   a b.srec  " gives the three words HLOAD, a and b.srec, so
  // a file name with blanks is whole only in the text.
  explicit Command(std::string text) : text_(std::move(text)) {
    std::istringstream in(text_);
    for (std::string word; in >> word;) words_.push_back(word);
  }
  // Being implicit, this lets a test pass `Command(...)` straight to a load command. The temporary
  // lives until that call has returned, so the text and words stay valid throughout it.
  operator LoadCommandLine() const { return {text_, words_}; }

 private:
  std::string text_;
  std::vector<std::string> words_;
};

// The parameter is the debug link's protocol, so each test body runs once over SWD and once over
// JTAG. Nothing is connected on construction: a test calls `plug()` first, which leaves it free to
// choose the core's configuration.
class Download : public ::testing::TestWithParam<std::uint8_t> {
 protected:
  // Builds the target from the inside out, core, then bus overlay, then stack, and brings it to a
  // halted state with debugging enabled. A failed ASSERT here leaves just this function, which is
  // why the tests wrap the call in ASSERT_NO_FATAL_FAILURE.
  void plug(kvemu::cortex_m::CoreConfig core_config =
                kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4)) {
    core = std::make_shared<CortexMCore>(core_config);
    bus = std::make_shared<kvemu::arm::WriteMonitorBus>(core);
    kv::testing::FullStackConfig config;
    config.protocol = GetParam();
    // Memory traffic goes through the overlay, while the device is the core itself. Were the core
    // given as the bus too, no write runs would be kept and neither the hooks nor the ignored
    // range would take effect.
    config.target.bus = bus;
    config.target.device = core;
    config.target.mem_ap = kvemu::cortex_m::mem_ap_config_for(core_config.type);
    ASSERT_TRUE(stack.open(std::move(config)));
    kv::arm::current_core_settings().core_type = kv::arm::cortex_M4;
    ASSERT_TRUE(kv::arm::request_debug_power_up());
    ASSERT_TRUE(kv::arm::arm_enable_debug_module());
    ASSERT_TRUE(kv::arm::arm_halt());
    // Has to come last: anything written or printed while connecting would otherwise count towards
    // the exact run lists and output checks of the tests.
    bus->clear_write_runs();
    stack.host().clear_output();
  }

  void run(const Command& command, void (*routine)(const LoadCommandLine&)) { routine(command); }

  bool output_has(const std::string& text) const { return stack.output_lines_with(text) > 0; }
  std::string output_text() {
    std::string text;
    for (const std::string& line : stack.host().output()) text += line;
    return text;
  }
  // Asks the emulated core directly rather than reading back through the probe, so a fault in the
  // host's read path can't hide a wrong write. If the core refuses the range, the test is marked
  // failed but goes on with the bytes that were returned.
  Bytes peek(std::uint32_t address, std::size_t count) const {
    Bytes bytes(count);
    EXPECT_TRUE(core->peek(address, bytes));
    return bytes;
  }
  std::string write(const std::string& name, const std::string& text) const {
    return files.write_file(name, text);
  }
  // `count` bytes from `address` on as S3 records of 32 bytes.
  std::string srecord_file(const std::string& name, std::uint32_t address, const Bytes& bytes) const {
    std::vector<std::string> records;
    // The last record takes what is left: 5000 bytes make 156 records of 32 bytes and one of 8.
    // Empty input makes no records at all.
    for (std::size_t at = 0; at < bytes.size(); at += 32) {
      const std::size_t n = std::min<std::size_t>(32, bytes.size() - at);
      records.push_back(srecord(3, address + static_cast<std::uint32_t>(at),
                                Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(at + n))));
    }
    return write(name, lines(records));
  }

  // Starts the RAM build at its entry; its counter once it has counted, or 0.
  static std::uint32_t start_ram_build() {
    // The core must be halted here, as `plug()` leaves it. Writing the whole of xPSR sets the
    // Thumb bit and clears the flags and the exception number, so the build starts in thread mode;
    // the PC follows, and then the core is let go.
    kv::arm::arm_write_core_register(kXpsr, kThumbBit);
    kv::arm::arm_write_core_register(kPc, KVFW_M4_RAM_ENTRY);
    kv::arm::arm_resume();
    std::uint32_t counter = 0;
    // Polls at most 20 times, so a build that never counts gives 0 instead of hanging the test.
    for (int access = 0; access < 20 && counter == 0; ++access)
      counter = kv::arm::arm_read_data_long(KVFW_M4_RAM_COUNTER);
    return counter;
  }

  kv::testing::FullStackTarget stack;
  kv::testing::TempDir files;
  RecordingServices services;
  // Declared after `services` because it refers to it: it is built later and destroyed earlier, so
  // the installed services never outlive the object behind them.
  ScopedLoadServices installed{services};
  std::shared_ptr<CortexMCore> core;
  std::shared_ptr<kvemu::arm::WriteMonitorBus> bus;
};

TEST_P(Download, LoadallPutsTheRamImageIntoRamWhereItRunsFromItsEntry) {
  ASSERT_NO_FATAL_FAILURE(plug());
  LOADALL(Command(std::string("LOADALL ") + KVFW_M4_RAM_SREC));
  EXPECT_TRUE(output_has(" loaded.")) << output_text();
  EXPECT_TRUE(output_has("Load time was ")) << output_text();
  const Bytes image = file_bytes(KVFW_M4_RAM_BIN);
  EXPECT_EQ(peek(kRam, image.size()), image);
  EXPECT_EQ(last_loaded_file_name(), KVFW_M4_RAM_SREC);
  // Swaps the four letters "srec" at the end for "map" and keeps the dot, so fw.srec becomes
  // fw.map. This is the map file the load is expected to look for beside the image.
  const std::string map =
      std::string(KVFW_M4_RAM_SREC).replace(std::string(KVFW_M4_RAM_SREC).size() - 4, 4, "map");
  // The whole list is compared, so order and absence count as well: the old symbols go before the
  // map file is loaded, and the refresh comes last.
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"unload symbols", "map symbols", "map " + map, "refresh after stop"}));
  EXPECT_TRUE(ask_for_file());

  const std::uint32_t counter = start_ram_build();
  EXPECT_GT(counter, 0u) << "the loaded firmware does not run";
  std::uint32_t later = counter;
  // One non-zero value could be left over in RAM. A second, larger one shows that the code is
  // still running.
  for (int access = 0; access < 20 && later == counter; ++access)
    later = kv::arm::arm_read_data_long(KVFW_M4_RAM_COUNTER);
  EXPECT_GT(later, counter);
}

TEST_P(Download, ALoadIntoFlashThatIgnoresBusWritesReportsTheFailedBlock) {
  ASSERT_NO_FATAL_FAILURE(plug());
  // Dropped writes leave the flash at its erased value, so the read-back gives FF and the first
  // block fails at its first byte.
  bus->ignore_writes(0, kFlashLast);
  LOAD(Command(std::string("LOAD ") + KVFW_M4_SREC));
  const Bytes image = file_bytes(KVFW_M4_BIN);
  // This line reports that the file was read, not that the target was written, so it appears even
  // though the download then fails.
  EXPECT_TRUE(output_has("File loaded properly."));
  EXPECT_TRUE(output_has(" Write error at address 00000000.")) << output_text();
  std::ostringstream expected;
  // The width applies to the next value only, and the cast keeps the byte from being printed as a
  // character. A first byte of 0 thus reads "should be 00."
  expected << " Data was read back as FF and should be " << std::uppercase << std::hex << std::setw(2)
           << std::setfill('0') << static_cast<int>(image[0]) << ".";
  EXPECT_TRUE(output_has(expected.str())) << output_text();
  EXPECT_TRUE(output_has("Download failed."));
  EXPECT_FALSE(output_has("Done."));
  EXPECT_FALSE(output_has("Download time was"));
  EXPECT_GT(bus->ignored_writes(), 0u);
  // Dropped writes are counted apart and form no runs, so an empty list means that nothing reached
  // the flash.
  EXPECT_TRUE(bus->write_runs().empty());
}

TEST_P(Download, LoadOfTheHexImageWritesTheFlashInBlocksOfAtMost4096Bytes) {
  ASSERT_NO_FATAL_FAILURE(plug());
  LOAD(Command(std::string("LOAD ") + KVFW_M4_HEX));
  EXPECT_TRUE(output_has("Done.")) << output_text();
  EXPECT_TRUE(output_has("Download time was ")) << output_text();
  const Bytes image = file_bytes(KVFW_M4_BIN);
  EXPECT_EQ(peek(0, image.size()), image);
  ASSERT_FALSE(bus->write_runs().empty());
  std::uint32_t written = 0;
  for (const WriteRun& run : bus->write_runs()) {
    EXPECT_LE(run.bytes, kObjectBlockBytes);
    written += run.bytes;
  }
  // The flat binary fills the holes between sections, while the HEX file leaves them out. Up to 8
  // bytes may therefore be missing from the sum, but it can't exceed the image, which would mean
  // that something was written twice.
  EXPECT_GE(written, image.size() - 8) << "only the padding between sections is not in the file";
  EXPECT_LE(written, image.size());
  EXPECT_EQ(services.calls, (std::vector<std::string>{"unload symbols", "debug symbols", "invalidate cache",
                                                      "refresh request", "refresh after stop"}));
}

TEST_P(Download, ContiguousBytesGoInBlocksOf4096AndAGapStartsANewBlock) {
  ASSERT_NO_FATAL_FAILURE(plug());
  const Bytes bytes = pattern(5000);
  const std::string path = srecord_file("five_thousand.srec", kRam, bytes);
  // 128 records of 32 bytes fill the first block of 4096, and the remaining 5000 - 4096 = 904
  // bytes form the second. The same list serves both commands, which must split the data alike.
  const std::vector<WriteRun> expected = {{kRam, 4096}, {kRam + 4096, 904}};

  LOADALL(Command("LOADALL " + path));
  EXPECT_TRUE(output_has(" loaded.")) << output_text();
  EXPECT_EQ(bus->write_runs(), expected);
  EXPECT_EQ(peek(kRam, bytes.size()), bytes);

  bus->clear_write_runs();
  LOAD(Command("LOAD " + path));
  EXPECT_TRUE(output_has("Done.")) << output_text();
  EXPECT_EQ(bus->write_runs(), expected);

  bus->clear_write_runs();
  // The first two records touch, 16 bytes at offset 0 and 16 at offset 0x10, and merge into one
  // run of 32. The third starts at 0x100, so the pending block is written out first and a new one
  // begins.
  const std::string gap =
      write("gap.srec", lines({srecord(3, kRam, pattern(16)), srecord(3, kRam + 16, pattern(16, 5)),
                               srecord(3, kRam + 0x100, pattern(16, 9))}));
  LOADALL(Command("LOADALL " + gap));
  EXPECT_EQ(bus->write_runs(), (std::vector<WriteRun>{{kRam, 32}, {kRam + 0x100, 16}}));
}

TEST_P(Download, VerifyComparesTheTargetWithTheFileAndNamesTheFirstDifference) {
  ASSERT_NO_FATAL_FAILURE(plug());
  LOADALL(Command(std::string("LOADALL ") + KVFW_M4_SREC));
  ASSERT_TRUE(output_has(" loaded.")) << output_text();
  stack.host().clear_output();
  VERIFY(Command(std::string("VERIFY ") + KVFW_M4_SREC));
  EXPECT_TRUE(output_has(" verified.")) << output_text();
  EXPECT_TRUE(output_has("Verify time was ")) << output_text();

  // An address inside a word, so the message has to name the exact byte and not the start of its
  // word or block.
  const std::uint32_t changed = 0x43;
  const std::uint8_t original = peek(changed, 1)[0];
  // XOR with a non-zero constant can't give the original back, so the byte differs whatever the
  // image holds: 12 would become 48.
  const Bytes other = {static_cast<std::uint8_t>(original ^ 0x5A)};
  // Changes the memory in the core itself, without a load command, so the verify has to read the
  // target again to notice it.
  ASSERT_TRUE(core->load(changed, other));
  stack.host().clear_output();
  VERIFY(Command(std::string("VERIFY ") + KVFW_M4_SREC));
  EXPECT_TRUE(output_has(" Verify error at address 00000043.")) << output_text();
  std::ostringstream values;
  // Upper case, hex and the fill character stay set on the stream, but the width doesn't, so it is
  // given again for the second value.
  values << std::uppercase << std::hex << " Data was read as " << std::setw(2) << std::setfill('0')
         << static_cast<int>(other[0]) << " and should be " << std::setw(2) << static_cast<int>(original)
         << ".";
  EXPECT_TRUE(output_has(values.str())) << output_text();
  EXPECT_FALSE(output_has(" verified."));
  EXPECT_FALSE(output_has("Verify time"));
  EXPECT_TRUE(object_load_error());
}

TEST_P(Download, ABlockTheTargetRefusesFailsTheDownload) {
  kvemu::cortex_m::CoreConfig config = kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
  // The hole covers 16 bytes in the fifth of eight records. All eight merge into one block of 256
  // bytes, so the message names the block's start, 20000000, and not the faulting address.
  config.fault_holes = {{kRam + 0x80, kRam + 0x8F}};
  ASSERT_NO_FATAL_FAILURE(plug(config));
  const std::string path = srecord_file("hole.srec", kRam, pattern(256));
  LOAD(Command("LOAD " + path));
  EXPECT_TRUE(output_has(" Write error at address 20000000: the target refused the block of 256 bytes."))
      << output_text();
  EXPECT_TRUE(output_has("Download failed."));
  EXPECT_FALSE(output_has("Done."));
  stack.host().clear_output();
  LOADALL(Command("LOADALL " + path));
  EXPECT_TRUE(output_has("the target refused the block of 256 bytes.")) << output_text();
  EXPECT_FALSE(output_has(" loaded."));
}

// Two regions: the first block is written when the second region starts.
std::vector<std::string> two_regions() {
  // The first region is 32 bytes, and the other three records form 96 contiguous bytes from offset
  // 0x1000. No block fills up, so the jump in address is what triggers the first write, while the
  // second record is being handled.
  return {srecord(3, kRam, pattern(32)), srecord(3, kRam + 0x1000, pattern(32, 3)),
          srecord(3, kRam + 0x1020, pattern(32, 4)), srecord(3, kRam + 0x1040, pattern(32, 5))};
}

TEST_P(Download, TheAbortKeyEndsADownloadAfterTheCurrentRecord) {
  ASSERT_NO_FATAL_FAILURE(plug());
  const std::string path = write("regions.srec", lines(two_regions()));
  // The key arrives during the first write, which happens while the record at 0x1000 is being
  // taken in. That record is completed and written, the next one at 0x1020 is not, and its memory
  // stays zero.
  bus->set_write_hook([](std::uint32_t) { kv::set_key_pending(kEscapeKey); });
  LOAD(Command("LOAD " + path));
  EXPECT_TRUE(output_has("Aborted.")) << output_text();
  EXPECT_FALSE(output_has("Done."));
  EXPECT_TRUE(kv::key_pressed()) << "the key stays pending";
  EXPECT_EQ(peek(kRam, 32), pattern(32));
  EXPECT_EQ(peek(kRam + 0x1000, 32), pattern(32, 3)) << "the record at hand is written";
  EXPECT_EQ(peek(kRam + 0x1020, 32), Bytes(32, 0));
}

TEST_P(Download, TheAbortKeyEndsAnSRecordLoadAfterTheCurrentLineWithoutWritingItsBlock) {
  ASSERT_NO_FATAL_FAILURE(plug());
  const std::string path = write("regions.srec", lines(two_regions()));
  // A key left over from before the load must not end it. It is discarded at the start, so the
  // load gets as far as the first write, where the hook presses the key again.
  kv::set_key_pending(kEscapeKey);
  bus->set_write_hook([](std::uint32_t) { kv::set_key_pending(kEscapeKey); });
  LOADALL(Command("LOADALL " + path));
  EXPECT_TRUE(services.has("interpreter message 12")) << output_text();
  EXPECT_FALSE(output_has(" loaded."));
  EXPECT_FALSE(kv::key_pressed()) << "the key is consumed";
  EXPECT_EQ(peek(kRam, 32), pattern(32)) << "a key pending before the load is consumed";
  // Unlike LOAD, this command drops the bytes it has collected when it is aborted, so the record
  // at 0x1000 never reaches RAM.
  EXPECT_EQ(peek(kRam + 0x1000, 32), Bytes(32, 0));
}

TEST_P(Download, ABadRecordEndsALoadAfterWritingWhatCameBeforeAndAVerifySilently) {
  ASSERT_NO_FATAL_FAILURE(plug());
  // The extra argument of the second record replaces its checksum with 00, which doesn't match its
  // contents. The records around it are valid, so the test can tell what came before from what
  // came after.
  const std::string path =
      write("bad.srec", lines({srecord(3, kRam, pattern(16)), srecord(3, kRam + 16, pattern(16, 2), 0x00),
                               srecord(3, kRam + 32, pattern(16, 3))}));
  LOADALL(Command("LOADALL " + path));
  EXPECT_TRUE(output_has(" Bad S-record in line 2 (the checksum is 00, it should be ")) << output_text();
  EXPECT_TRUE(output_has(") of " + path + "."));
  EXPECT_TRUE(services.has("interpreter message 52"));
  EXPECT_FALSE(output_has(" loaded."));
  // Of the 48 bytes, the first 16 hold the first record and the other 32 stay zero: neither the
  // bad record nor the valid one after it is loaded.
  EXPECT_EQ(peek(kRam, 48), [] {
    Bytes expected = pattern(16);
    expected.resize(48, 0);
    return expected;
  }());

  // Without this, message 52 from the load would still be in the list and the check after the
  // verify would fail.
  services.calls.clear();
  VERIFY(Command("VERIFY " + path));
  EXPECT_TRUE(output_has(" Bad S-record in line 2"));
  EXPECT_FALSE(services.has("interpreter message 52"));
  EXPECT_FALSE(output_has(" verified."));
  EXPECT_TRUE(object_load_error());
}

TEST_P(Download, LoadvLoadsThenVerifiesAndLoadsTheMapFile) {
  ASSERT_NO_FATAL_FAILURE(plug());
  LOADV(Command(std::string("LOADV ") + KVFW_M4_RAM_SREC));
  EXPECT_TRUE(output_has(" loaded.")) << output_text();
  EXPECT_TRUE(output_has(" verified.")) << output_text();
  // Stops the test before the two index accesses when the list is shorter. The two entries also
  // show that, unlike LOADALL, this command asks for neither "unload symbols" nor "map symbols".
  ASSERT_EQ(services.calls.size(), 2u);
  EXPECT_TRUE(services.calls[0].starts_with("map ")) << services.calls[0];
  EXPECT_EQ(services.calls[1], "refresh after stop");
  EXPECT_TRUE(ask_for_file());
}

TEST_P(Download, LoadOfTheRamElfBuildPutsObjcopysImageIntoRamWhereItRuns) {
  ASSERT_NO_FATAL_FAILURE(plug());
  LOAD(Command(std::string("LOAD ") + KVFW_M4_RAM_ELF));
  EXPECT_TRUE(output_has(std::string(KVFW_M4_RAM_ELF) + " detected as file type 'ELF/DWARF'."))
      << output_text();
  EXPECT_TRUE(output_has("Done.")) << output_text();
  const Bytes image = file_bytes(KVFW_M4_RAM_BIN);
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(peek(kRam, image.size()), image);

  const std::uint32_t counter = start_ram_build();
  EXPECT_GT(counter, 0u) << "the loaded firmware does not run";
}

TEST_P(Download, HloadOfTheFlashElfBuildLoadsTheDataBehindTheCodeAtItsPhysicalAddress) {
  ASSERT_NO_FATAL_FAILURE(plug());
  HLOAD(Command(std::string("HLOAD ") + KVFW_M4_ELF));
  EXPECT_TRUE(output_has("Done.")) << output_text();
  const Bytes image = file_bytes(KVFW_M4_BIN);
  ASSERT_FALSE(image.empty());
  // In the flat binary, initialised data follows the code in flash, although the program uses it
  // in RAM. Equality over the whole image fails if the loader takes the segments' virtual
  // addresses instead of their physical ones.
  EXPECT_EQ(peek(0, image.size()), image);
}

// What a debugger host does with "HLOAD demo.695": the load command puts
// the writer's image into RAM, and the look-ups find its symbols and lines.
TEST_P(Download, HloadOfAnIeee695FilePutsItsImageIntoRamAndItsSymbolsIntoTheDatabase) {
  ASSERT_NO_FATAL_FAILURE(plug());
  const Bytes file = ieee695::demo_module(kRam).file();
  // The iterator pair copies every byte; building the string from a plain pointer would stop at
  // the first zero in this binary file.
  const std::string path = write("demo.695", std::string(file.begin(), file.end()));
  HLOAD(Command("HLOAD " + path));
  EXPECT_TRUE(output_has(path + " detected as file type 'IEEE695'.")) << output_text();
  EXPECT_TRUE(output_has("Done.")) << output_text();
  const Bytes image = ieee695::demo_image();
  EXPECT_EQ(peek(kRam, image.size()), image);

  const dbinfo::debug_symbol_record* sum =
      dbinfo::find_debug_symbol("sum", kRam + 0x14, dbinfo::SCOPE_NORMAL);
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->scope_start, kRam + 0x10);
  EXPECT_EQ(sum->scope_end, kRam + 0x2F);
  EXPECT_EQ(sum->type_number, 7u);
  // `inner` lives in a block from 0x18 to 0x1F inside the function: offset 0x40 lies outside it
  // and finds nothing, while 0x1A lies inside.
  EXPECT_EQ(dbinfo::find_debug_symbol("inner", kRam + 0x40, dbinfo::SCOPE_NORMAL), nullptr)
      << "out of its block";
  EXPECT_NE(dbinfo::find_debug_symbol("inner", kRam + 0x1A, dbinfo::SCOPE_NORMAL), nullptr);
  EXPECT_EQ(dbinfo::find_address_record(kRam + 0x10)->symbol->name, "main");
  EXPECT_EQ(dbinfo::find_address_record(kRam)->symbol->name, "entry");
  const dbinfo::debug_line_record* line = dbinfo::find_line_at_address(kRam + 0x18);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->line_number, 11);
  EXPECT_EQ(dbinfo::get_source_file_record(line->file_number)->name, "demo.c");
}

TEST_P(Download, HloadOfAnImageCraftFileFillsTheDatabaseAndWritesNothingToTheTarget) {
  ASSERT_NO_FATAL_FAILURE(plug());
  const std::string path = write("demo.dbg", imagecraft_demo());
  HLOAD(Command("HLOAD " + path));
  EXPECT_TRUE(output_has("File loaded properly.")) << output_text();
  EXPECT_TRUE(bus->write_runs().empty());
  EXPECT_EQ(all_files().size(), 2u);
  EXPECT_EQ(all_lines().size(), 6u);
  const dbinfo::debug_symbol_record* count = dbinfo::find_debug_symbol("count", 0x1004, dbinfo::SCOPE_NORMAL);
  ASSERT_NE(count, nullptr);
  // A local variable's address is a signed offset, here two below its base, so it must not be read
  // as a location in memory. The look-up address 0x1004 lies within `main`, whose scope it needs.
  EXPECT_EQ(count->address, -2);
  EXPECT_EQ(dbinfo::find_address_record(0x1100)->symbol->name, "helper");
  EXPECT_EQ(dbinfo::find_debug_symbol("ticks", 0, dbinfo::SCOPE_NORMAL)->address, 0x20000130);
}

TEST_P(Download, LoadTakesAFileNameWithBlanksAndWarnsOfBreakpointsAfterTheDownload) {
  ASSERT_NO_FATAL_FAILURE(plug());
  // Both the folder and the file name contain a blank, so the word list holds the path in pieces
  // and the command has to take it from the text. The extra blanks around it must not end up in
  // the stored name.
  const std::string path = files.make_dir("with blanks") + "/my firmware.srec";
  std::filesystem::copy_file(KVFW_M4_RAM_SREC, path);
  // Adds "message 42" to the expected calls, after the refresh request and before the final
  // refresh, so the warning comes once the download is done.
  services.breakpoints = true;
  HLOAD(Command("HLOAD   " + path + "  "));
  EXPECT_TRUE(output_has("Done.")) << output_text();
  EXPECT_EQ(last_loaded_file_name(), path);
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"unload symbols", "debug symbols", "invalidate cache",
                                      "refresh request", "message 42", "refresh after stop"}));
  const Bytes image = file_bytes(KVFW_M4_RAM_BIN);
  EXPECT_EQ(peek(kRam, image.size()), image);
}

TEST_P(Download, WithoutAFileNameTheHostWouldBeAskedAndTheLoadEnds) {
  ASSERT_NO_FATAL_FAILURE(plug());
  // A wildcard pattern counts as no file name.
  LOADALL(Command("LOADALL *.s19"));
  EXPECT_TRUE(output_has("Load aborted - No file specified."));
  EXPECT_TRUE(services.has("map ")) << "the map-file load still runs";
  stack.host().clear_output();
  VERIFY(Command("VERIFY " + files.file("missing")));
  EXPECT_TRUE(output_has("Load aborted - File not found."));
  EXPECT_TRUE(object_load_error());
  stack.host().clear_output();
  services.calls.clear();
  LOAD_BIN(Command("LOAD_BIN image.bin"));
  EXPECT_EQ(stack.output_lines_with("Load aborted - No file specified."), 1);
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"unload symbols", "map symbols", "refresh after stop"}));
  stack.host().clear_output();
  LOADV_BIN(Command("LOADV_BIN image.bin"));
  EXPECT_EQ(stack.output_lines_with("Load aborted - No file specified."), 2);
}

INSTANTIATE_TEST_SUITE_P(Links, Download,
                         ::testing::Values(kv::arm::kDapProtocolSwd, kv::arm::kDapProtocolJtag),
                         [](const ::testing::TestParamInfo<std::uint8_t>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and needs them to be unique. They end the test names, so a
                           // failure shows which link it happened on.
                           return info.param == kv::arm::kDapProtocolSwd ? std::string("Swd")
                                                                         : std::string("Jtag");
                         });

}  // namespace
}  // namespace kv::load::testing
