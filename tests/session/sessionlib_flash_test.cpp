// Downloads and flash loads through the deliverable, end to end: the real
// libdebugcore and libflashprog from the support folder, the test flash
// algorithm running in the emulated Cortex-M4 on its flash controller, and
// the test firmware's files; the flash is compared with objcopy's binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "algorithm_memory.h"
#include "emulated_m4_probe.h"
#include "kv/trace_log.h"
#include "kvemu/libusb_standin.h"
#include "kvfw/firmware.h"
#include "menu_host.h"
#include "sessionlib_host.h"

namespace kv::session {
namespace {

using testing::kArmDuv;
using testing::kHostDevice;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSetHostApiLevel = 0x400E4325;
constexpr std::uint32_t kSetNoDelay = 0x400E4336;
constexpr std::uint32_t kStartFlashLoad = 0x59010000;
constexpr std::uint32_t kAddObjectFile = 0x59010001;
constexpr std::uint32_t kEndFlashLoad = 0x59010002;
// RAM data in the tests goes to 0x8000 above this base, address 0x20008000.
constexpr std::uint32_t kRamStart = 0x20000000;
// The length of one stretch of emulation in firmware_runs, which runs two: the first carries the
// core past its start-up, the second gives the counter time to move.
constexpr std::uint64_t kRunInstructions = 20000;

using SpecialFeatures = std::uint8_t(std::uint32_t, std::uint8_t, void*);

// The emulated M4 with the flash controller that the test algorithms drive.
kvemu::cortex_m::CoreConfig flash_m4() {
  // The register base and the sector layout come from the same KVALGO_ definitions as the size of
  // the flash that the tests blank, so controller and tests agree on one part.
  kvemu::cortex_m::CoreConfig core = kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
  kvemu::cortex_m::FlashControllerConfig flash;
  flash.register_base = KVALGO_FLASH_CONTROLLER;
  flash.sectors = KVALGO_SECTOR_RUNS;
  core.flash_controller = flash;
  return core;
}

// Binary mode keeps carriage returns and control bytes as they are in the file. A file that cannot
// be opened gives an empty string and no error, so a caller that depends on the content has to
// check for it.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

Bytes file_bytes(const std::string& path) {
  const std::string text = file_text(path);
  return {text.begin(), text.end()};
}

// The RAM-range keys of the emulated M4's description as the GDB server ships it.
std::string shipped_ram_keys() {
  // A line is kept if it starts with NUMRAMRANGES=, or starts with RAM and has an equals sign
  // somewhere, such as RAM0BEGIN=20000000. The result is empty when no line matches, and it is
  // appended as it stands to the keys of describe_device.
  std::istringstream in(file_text(KV_SHIPPED_M4_DDF));
  std::string keys;
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("NUMRAMRANGES=") || (line.starts_with("RAM") && line.find('=') != std::string::npos))
      keys += line + "\n";
  return keys;
}

class SessionLibraryFlash : public ::testing::Test, public testing::SessionLibraryHost {
 protected:
  SessionLibraryFlash() : usb(support_folder()), probe(flash_m4()) {
    probe.plug(usb.registry());
    // This call also creates the supportFiles_ARM/Kelvane/Test folder, so it has to come before
    // the algorithm file is written there.
    describe_device("DUV=kvm4\nPROG=kvprog\nFLASHALG=running_algorithm.arp\n" + shipped_ram_keys());
    const std::string description_folder = support_folder() + "supportFiles_ARM/Kelvane/Test/";
    // The session's CM names no base address: the emulated flash's algorithm file gives it.
    std::string algorithm = file_text(KVALGO_DIR "/running_algorithm.arp");
    // The text is cut at its first 0x1A byte; without one, find returns npos and substr keeps the
    // whole text. The new line goes in front of the rest.
    algorithm = "NO_BASE_ADDRESS=00000000/\r\n" + algorithm.substr(0, algorithm.find('\x1a'));
    std::ofstream(description_folder + "running_algorithm.arp", std::ios::binary) << algorithm;
    // The two file names are eclipse_ followed by the values of the DUV and PROG keys above, kvm4
    // and kvprog. A change to a key needs the same change here.
    std::filesystem::copy_file(KV_DEBUGCORE, support_folder() + "eclipse_kvm4.so");
    std::filesystem::copy_file(KV_FLASHPROG, support_folder() + "eclipse_kvprog.so");
    sandbox.host.set_setting("KVDEBUG", "CURRENTDEVICE", kHostDevice);
    sandbox.host.set_setting("KVDEBUG", "DO_DEBUG_OUTPUT", "1");
    sandbox.host.set_setting("STARTUP", "USE_SWD", "1");
    std::uint32_t level = 2;
    std::uint32_t no_delay = 1;
    // Both settings are made before start(), so init_interface already runs with them.
    features()(kSetHostApiLevel, 1, &level);
    features()(kSetNoDelay, 1, &no_delay);
    // Blank flash, so that the firmware has to be programmed.
    probe.core().load(0, Bytes(KVALGO_FLASH_SIZE, 0xFF));
  }

  // The second argument goes with the pointer: 1 when it leads to one value or one file name, 0
  // when it is null. The export is looked up again on each call.
  SpecialFeatures* features() const { return bind<SpecialFeatures>("special_features"); }
  // ASSERT_EQ needs a function that returns void, and on failure it leaves this helper alone: the
  // calling test goes on.
  void start() {
    ASSERT_EQ(bind<std::uint8_t(callback_struct_type*, std::uint32_t)>("init_interface")(records.callbacks(),
                                                                                         kArmDuv),
              1);
  }
  void close() { bind<std::uint8_t()>("close_interface")(); }

  // Reads the emulated core's memory directly, past the session library, so a comparison with it
  // shows what the target holds and not what the session believes. It serves RAM addresses as well
  // as flash.
  Bytes flash(std::uint32_t address, std::size_t count) {
    Bytes bytes(count);
    EXPECT_TRUE(probe.core().peek(address, bytes));
    return bytes;
  }

  // The programmer commands in the session's debug log, in order.
  std::vector<std::string> logged_commands() const {
    // The tests read the log after close(), when the session has sent its last command.
    std::istringstream in(unscramble_log(file_text(base_folder() + "VESK-A8-1.OUT")));
    std::vector<std::string> commands;
    const std::string marker = "Prog_Execute_Command (";
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find(marker);
      if (at == std::string::npos) continue;
      // Takes the text between the marker and the last closing bracket of the line. For
      // "Prog_Execute_Command (PM)" the marker is 22 characters long and the bracket is at index
      // 24, so the length is 24 - 0 - 22 = 2 and the command is PM.
      const std::string command = line.substr(at + marker.size(), line.rfind(')') - at - marker.size());
      // Drops the arguments: what follows the first blank is cut off, and a command without a
      // blank stays whole.
      commands.push_back(command.substr(0, command.find(' ')));
    }
    return commands;
  }

  // end_download's answer for a download of `pieces`.
  std::uint32_t download(const std::vector<std::pair<std::uint32_t, Bytes>>& pieces) {
    // The results of the single write_bytes calls are not looked at. The verdict on a download is
    // the value of end_download, which the tests expect to be 1 on success and 0 when the download
    // is refused.
    auto write_bytes =
        bind<std::uint32_t(std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t*)>("write_bytes");
    EXPECT_EQ(bind<std::uint32_t()>("start_download")(), 0u);
    for (const auto& [address, bytes] : pieces) {
      std::uint32_t written = 0;
      write_bytes(address, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
    }
    return bind<std::uint32_t()>("end_download")();
  }

  // The firmware image downloaded into the flash.
  Bytes download_firmware() {
    // The image is linked to nothing but its load address here: its first byte goes to address 0.
    // A failed download is recorded, yet the image is still returned for the caller's comparisons.
    const Bytes image = file_bytes(KVFW_M4_BIN);
    EXPECT_EQ(download({{0, image}}), 1u) << ::testing::PrintToString(sandbox.host.output());
    return image;
  }

  // The counterpart of flash(): this read goes through the session's read_bytes, which may answer
  // from the verified image instead of the target. Comparing the two shows whether the session's
  // view is stale.
  Bytes read(std::uint32_t address, std::uint32_t count) {
    Bytes bytes(count);
    std::uint32_t done = 0;
    EXPECT_EQ(bind<std::uint32_t(std::uint32_t, std::uint8_t*, std::uint32_t, std::uint32_t*)>("read_bytes")(
                  address, bytes.data(), count, &done),
              0u);
    return bytes;
  }

  // After a reset the core counts again, from the value its start-up gives the counter.
  bool firmware_runs() {
    // The order matters: the reset makes start-up set the counter afresh, and the resume lets the
    // core execute when run_for advances it. If either export does not answer 1, nothing is run
    // and the result is false.
    if (bind<std::uint8_t()>("target_reset")() != 1 || bind<std::uint8_t()>("target_resume")() != 1)
      return false;
    probe.core().run_for(kRunInstructions);
    const std::uint32_t first = probe.firmware_counter();
    probe.core().run_for(kRunInstructions);
    // The counter must have grown between the two readings. A core that is stuck, or that runs
    // through blank flash, leaves it unchanged and gives false.
    const bool counting = probe.firmware_counter() > first;
    // Leaves the core halted, so that what follows, such as close(), does not meet a running
    // target.
    bind<std::uint8_t()>("target_halt")();
    return counting;
  }

  // The order of these two members matters: the constructor plugs the probe into the registry of
  // usb, so usb must be built first and destroyed last.
  kvemu::LibusbStandin usb;
  kv::testing::EmulatedM4Probe probe;
};

// The description promises two RAM ranges but the core has memory in the first one alone, so the
// session accepts all three writes as RAM and the target refuses those at 0x30000000 and above.
TEST_F(SessionLibraryFlash, RamWritesStopAtTheFirstRunTheTargetRefuses) {
  // A second RAM range where the emulated core has no memory.
  describe_device(
      "DUV=kvm4\nPROG=kvprog\nFLASHALG=running_algorithm.arp\nNUMRAMRANGES=2\nRAM0BEGIN=20000000\n"
      "RAM0END=2000FFFF\nRAM1BEGIN=30000000\nRAM1END=3000FFFF\n");
  start();
  auto write_bytes =
      bind<std::uint32_t(std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t*)>("write_bytes");
  const Bytes ram{1, 2, 3, 4};
  ASSERT_EQ(bind<std::uint32_t()>("start_download")(), 0u);
  std::uint32_t written = 0;
  // The last two writes lie 0x100 apart and are 4 bytes long, so a gap of 252 bytes keeps them
  // separate runs. If the session went on after the first refusal, the second would add another
  // error line.
  for (std::uint32_t address : {kRamStart + 0x8000, 0x30000000u, 0x30000100u})
    write_bytes(address, ram.data(), 4, &written);
  // From here on the host's output holds just what end_download says, which makes the count of
  // error lines below exact.
  sandbox.host.clear_output();
  EXPECT_EQ(bind<std::uint32_t()>("end_download")(), 1u) << "no flash byte, nothing programmed";
  EXPECT_EQ(flash(kRamStart + 0x8000, 4), ram);
  int failed_runs = 0;
  for (const std::string& line : sandbox.host.output())
    if (line.find("Error occured while writing data to memory") != std::string::npos) ++failed_runs;
  // One failed run means that 0x30000000 was tried and 0x30000100 was not.
  EXPECT_EQ(failed_runs, 1) << ::testing::PrintToString(sandbox.host.output());
  close();
  EXPECT_TRUE(logged_commands().empty()) << "an image wholly in RAM loads no programming library";
}

TEST_F(SessionLibraryFlash, ADownloadProgramsTheFlashAndWritesTheRam) {
  // Without RAM keys the four bytes at 0x20008000 would belong to no range, and the download would
  // be refused for a reason this test is not about.
  ASSERT_FALSE(shipped_ram_keys().empty());
  start();
  const Bytes image = file_bytes(KVFW_M4_BIN);
  // An empty image would make the flash comparison below pass without proving anything.
  ASSERT_FALSE(image.empty());
  const Bytes ram{0xC0, 0xFF, 0xEE, 0x11};
  auto write_bytes =
      bind<std::uint32_t(std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t*)>("write_bytes");
  ASSERT_EQ(bind<std::uint32_t()>("start_download")(), 0u);
  std::uint32_t written = 0;
  write_bytes(0, image.data(), static_cast<std::uint32_t>(image.size()), &written);
  // One download carries both kinds of bytes: the image for the flash and, far above it, four
  // bytes for RAM that must not reach the programmer.
  write_bytes(kRamStart + 0x8000, ram.data(), 4, &written);
  EXPECT_EQ(bind<std::uint32_t()>("end_download")(), 1u) << ::testing::PrintToString(sandbox.host.output());
  EXPECT_EQ(flash(0, image.size()), image);
  EXPECT_EQ(flash(kRamStart + 0x8000, 4), ram);
  EXPECT_TRUE(firmware_runs());
  close();
  EXPECT_EQ(logged_commands(), (std::vector<std::string>{"RE", "CM", "VC", "EM", "PM", "VC", "RE"}));
}

// The programmer takes only the bytes of its module: any other byte that is
// not for RAM would be lost while the run reports success.
TEST_F(SessionLibraryFlash, BytesOutsideEveryRamRangeAndModuleFailTheDownloadBeforeAnythingIsErased) {
  struct Case {
    const char* name;
    std::uint32_t address;
    std::size_t count;
    const char* message;
  };
  // The flash ends at 0x40000. In the first case 0x3FF00 + 512 = 0x40100, so 256 bytes lie
  // outside; in the third 0x3FF80 + 256 = 0x40080, so 128 do. Both messages name 0x40000 as the
  // first such address.
  const Case cases[] = {
      {"half past the end of flash", 0x3FF00, 512,
       "Error - bytes outside every RAM range and flash module: 256, the first at $00040000."},
      {"in no memory at all", 0x10000000, 1,
       "Error - bytes outside every RAM range and flash module: 1, the first at $10000000."},
      {"one run across the end of flash", 0x3FF80, 256,
       "Error - bytes outside every RAM range and flash module: 128, the first at $00040000."},
  };
  start();
  // The firmware goes in first, so that an erase in one of the refused downloads would show as a
  // lost image.
  const Bytes image = download_firmware();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox.host.clear_output();
    EXPECT_EQ(download({{c.address, Bytes(c.count, 0x3C)}}), 0u);
    EXPECT_TRUE(host_said(c.message)) << ::testing::PrintToString(sandbox.host.output());
    EXPECT_FALSE(host_said("Programmed."));
    EXPECT_EQ(flash(0, image.size()), image) << "nothing was erased";
    // The part of the refused data that does fit in the flash, from 0x3FF00 on, must not be
    // programmed either.
    EXPECT_EQ(flash(0x3FF00, 0x100), Bytes(0x100, 0xFF)) << "nothing was programmed";
  }
  close();
  // The first seven commands belong to the firmware download. Each of the three refused downloads
  // adds RE, CM and WA and stops there, with neither EM nor PM sent.
  EXPECT_EQ(logged_commands(), (std::vector<std::string>{"RE", "CM", "VC", "EM", "PM", "VC", "RE", "RE", "CM",
                                                         "WA", "RE", "CM", "WA", "RE", "CM", "WA"}));
}

// After a write, the image no longer tells what the flash holds: a read of
// 64 bytes or more that the verified ranges would serve must reach the target.
TEST_F(SessionLibraryFlash, AWriteIntoVerifiedFlashSendsLaterReadsThereToTheTarget) {
  using Write = std::function<void(std::uint32_t address)>;
  const Bytes data(4, 0x5A);
  // The exports differ in their parameters, so each is wrapped to take an address alone, and one
  // loop can check them all. The byte and word routines change fewer than four bytes.
  const std::vector<std::pair<const char*, Write>> writes = {
      {"write_bytes",
       [&](std::uint32_t a) {
         std::uint32_t done = 0;
         bind<std::uint32_t(std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t*)>(
             "write_bytes")(a, data.data(), 4, &done);
       }},
      {"put_block",
       [&](std::uint32_t a) {
         bind<std::uint8_t(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, const std::uint8_t*,
                           std::uint8_t*)>("put_block")(0, a, 4, 4, data.data(), nullptr);
       }},
      {"write_data_long",
       [&](std::uint32_t a) {
         bind<std::uint32_t(std::uint32_t, std::uint32_t)>("write_data_long")(a, 0x5A5A5A5A);
       }},
      {"write_data_word",
       [&](std::uint32_t a) {
         bind<std::uint32_t(std::uint32_t, std::uint16_t)>("write_data_word")(a, 0x5A5A);
       }},
      {"write_data_byte",
       [&](std::uint32_t a) {
         bind<std::uint32_t(std::uint32_t, std::uint16_t)>("write_data_byte")(a, 0x5A);
       }},
      {"write_32bit_value",
       [&](std::uint32_t a) {
         bind<void(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*)>("write_32bit_value")(
             0, a, 0x5A5A5A5A, nullptr);
       }},
      {"write_16bit_value",
       [&](std::uint32_t a) {
         bind<void(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*)>("write_16bit_value")(
             0, a, 0x5A5A, nullptr);
       }},
      {"write_8bit_value",
       [&](std::uint32_t a) {
         bind<void(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*)>("write_8bit_value")(
             0, a, 0x5A, nullptr);
       }},
  };
  start();
  // One verified run per routine, each with a gap behind it.
  std::vector<std::pair<std::uint32_t, Bytes>> pieces;
  // Run k starts at 0x10000 + 0x200 * k and is 0x100 bytes long, so the eight runs begin at
  // 0x10000 to 0x10E00 with 0x100 bytes between neighbours. With a run of its own, no routine can
  // profit from a range that an earlier routine's write has already made invalid.
  for (std::size_t k = 0; k < writes.size(); ++k) pieces.push_back({0x10000 + 0x200 * k, Bytes(0x100, 0xC3)});
  ASSERT_EQ(download(pieces), 1u) << ::testing::PrintToString(sandbox.host.output());
  for (std::size_t k = 0; k < writes.size(); ++k) {
    SCOPED_TRACE(writes[k].first);
    // The 64 bytes read below cover offsets 0x40 to 0x7F and so stay inside the 0x100 bytes of the
    // verified run.
    const std::uint32_t at = pieces[k].first + 0x40;
    writes[k].second(at);
    // Without a changed byte in the target, a stale answer and a fresh one would look the same and
    // the checks below would be empty.
    ASSERT_NE(flash(at, 4), Bytes(4, 0xC3)) << "the write reached the target";
    const Bytes wide = read(at, 64);
    EXPECT_EQ(wide, flash(at, 64));
    // A read of 4 bytes is below the limit of 64 and reaches the target in either case, so the
    // wide read has to agree with it.
    EXPECT_EQ(Bytes(wide.begin(), wide.begin() + 4), read(at, 4));
  }
  close();
}

TEST_F(SessionLibraryFlash, AFlashLoadProgramsEachKindOfObjectFile) {
  start();
  const Bytes image = file_bytes(KVFW_M4_BIN);
  for (const char* file : {KVFW_M4_ELF, KVFW_M4_SREC, KVFW_M4_HEX}) {
    SCOPED_TRACE(file);
    // Blanked before each file, so that the image left by the previous one cannot satisfy the
    // comparison.
    probe.core().load(0, Bytes(KVALGO_FLASH_SIZE, 0xFF));
    ASSERT_EQ(features()(kStartFlashLoad, 0, nullptr), 1);
    ASSERT_EQ(features()(kAddObjectFile, 1, const_cast<char*>(file)), 1);
    EXPECT_EQ(features()(kEndFlashLoad, 0, nullptr), 1);
    EXPECT_EQ(flash(0, image.size()), image);
  }
  EXPECT_TRUE(firmware_runs());
  close();
}

TEST_F(SessionLibraryFlash, AFlashLoadWithAFileThatDoesNotLoadProgramsNothing) {
  start();
  const std::string absent = dir.path() + "/absent.elf";
  ASSERT_EQ(features()(kStartFlashLoad, 0, nullptr), 1);
  // The good file is added first, so its data is at hand when the absent one fails. Adding a file
  // answers 1 even for one that does not exist; the failure shows at the end of the load.
  for (const std::string& file : {std::string(KVFW_M4_ELF), absent})
    ASSERT_EQ(features()(kAddObjectFile, 1, const_cast<char*>(file.c_str())), 1);
  EXPECT_EQ(features()(kEndFlashLoad, 0, nullptr), 0);
  EXPECT_EQ(flash(0, 0x100), Bytes(0x100, 0xFF)) << "the firmware's flash stays blank";
  EXPECT_TRUE(
      host_said("Error - the object file " + absent + " could not be loaded; nothing was programmed."));
  close();
  EXPECT_TRUE(logged_commands().empty()) << "no programming library was loaded";
}

TEST_F(SessionLibraryFlash, AModeSwitchProgramsTheLoadedImageAgain) {
  start();
  const Bytes image = download_firmware();
  ASSERT_EQ(flash(0, image.size()), image);
  // Erased behind the session's back: the new library must not start on a blank part.
  probe.core().load(0, Bytes(KVALGO_FLASH_SIZE, 0xFF));
  // The command makes the session load its library again, and the image it still holds is
  // programmed without another download call.
  EXPECT_EQ(bind<std::int32_t(const char*)>("execute_command")("KVDEBUGMODE: duv"), 0);
  EXPECT_EQ(flash(0, image.size()), image);
  EXPECT_TRUE(firmware_runs());
  close();
  const std::vector<std::string> run{"RE", "CM", "VC", "EM", "PM", "VC", "RE"};
  // The second pass must be a full one, with the same seven commands in the same order.
  std::vector<std::string> twice = run;
  twice.insert(twice.end(), run.begin(), run.end());
  EXPECT_EQ(logged_commands(), twice);
}

TEST_F(SessionLibraryFlash, TheExpertProgrammerEntryResetsTheTargetThroughTheInteractiveLibrary) {
  describe_device("DUV=kvm4\nPROG=kvprog\nPROG_INTERACTIVE=kvexpert\nFLASHALG=running_algorithm.arp\n" +
                  shipped_ram_keys());
  // Only the interactive library is there to load.
  std::filesystem::rename(support_folder() + "eclipse_kvprog.so", support_folder() + "eclipse_kvexpert.so");
  // The firmware is put straight into the emulated flash, so the log holds no download and the
  // commands at the end come from the menu entry.
  probe.core().load(0, file_bytes(KVFW_M4_BIN));
  // The menu host has to exist before start(), because the session adds its entries there while it
  // starts.
  sessionlib::testing::MenuHost menu(sandbox.host, support_folder());
  ASSERT_TRUE(menu.ready());
  start();
  const std::uint32_t entry = menu.handle_of("Start Expert Mode Programmer...");
  ASSERT_NE(entry, 0u) << "the entry reached the host";
  // The whole flash is kept, not just the image, so a byte written anywhere in it would show.
  const Bytes flash_before = flash(0, KVALGO_FLASH_SIZE);
  const std::uint64_t resets = probe.core().counters().resets;
  // Forgets the accesses made during start-up, so the loop below judges those made by the menu
  // entry.
  probe.clear_memory_accesses();
  EXPECT_EQ(bind<std::uint8_t(std::uint32_t)>("menu_selected")(entry), 1);
  EXPECT_GE(probe.core().counters().resets, resets + 2) << "reset before and after the algorithm's load";
  EXPECT_EQ(flash(0, KVALGO_FLASH_SIZE), flash_before) << "nothing programmed";
  // An access touches the address if it starts at or below it and ends beyond it: 4 bytes at
  // 0xFFFC cover 0xFFFC to 0xFFFF and would fail here.
  for (const kv::testing::MemoryAccess& access : probe.memory_accesses())
    EXPECT_FALSE(access.address <= 0xFFFE && 0xFFFE < access.address + access.size)
        << "an Arm core has no reset vector word at 0xFFFE";
  EXPECT_TRUE(firmware_runs());
  close();
  // The entry sends neither EM nor PM.
  EXPECT_EQ(logged_commands(), (std::vector<std::string>{"RE", "CM", "RE"}));
}

}  // namespace
}  // namespace kv::session
