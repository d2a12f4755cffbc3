// The flash algorithm the build ships for the emulated Cortex-M4, where the
// device's description names it: the programming library's CM reads it,
// loads it into the M4 that a server started on its own reaches (the
// scripted usb-probe-m4) and enables it, and it reports that core's flash.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <vector>

#include "algorithm_rig.h"
#include "kv/prog/algo/algorithm_loader.h"
#include "kv/prog/algo/flash_block_lists.h"
#include "kvemu/cortex_m/usb_probe_with_core.h"

namespace kvtest {
namespace {

const std::string kSupportFolder = KV_SUPPORT_FOLDER;

// The algorithm file the description names (FLASHALG), in the description's
// folder, where the session library looks for it.
std::string named_algorithm_file() {
  static const std::regex key(R"(\nFLASHALG=(\S+))");
  const std::string folder = kSupportFolder + "Kvtest/K4/";
  std::smatch name;
  const std::string ddf = read_text(folder + "M4_test.DDF");
  return std::regex_search(ddf, name, key) ? folder + name[1].str() : std::string();
}

class ShippedFlashAlgorithm : public AlgorithmRig {
 protected:
  ShippedFlashAlgorithm() : AlgorithmRig(kvemu::cortex_m::usb_probe_m4_config()) {}
};

// A user's program may leave any values in RAM: the words where the tests'
// build of the algorithm keeps its switches hold some here, and the shipped
// build neither reads (a padded structure length would fail CM) nor writes them.
TEST_F(ShippedFlashAlgorithm, LoadsIntoTheScriptedM4AndListsItsFlashSectorsWhateverRamHolds) {
  const std::string file = named_algorithm_file();
  ASSERT_FALSE(file.empty()) << "the description names no FLASHALG";
  constexpr std::uint32_t kLeftOver = 0x00005010u;
  for (std::uint32_t address = KVALGO_PROBE_WORDS; address < KVALGO_PROBE_WORDS + 0x40u; address += 4)
    ASSERT_TRUE(probe.core().write(address, 4, kLeftOver));
  ASSERT_EQ(execute("CM " + file + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
  std::uint16_t crc = 0;
  EXPECT_TRUE(kv::prog::algo::test_crc(crc)) << "the file's check value matches its text";
  std::vector<kvemu::cortex_m::FlashController::Sector> listed;
  for (const auto& sector : kv::prog::algo::flash_sectors())
    listed.push_back({sector.start, sector.end - sector.start + 1});
  EXPECT_EQ(listed, flash().sectors());
  EXPECT_EQ(listed.size(), 64u) << "the 256 KiB flash in the 4 KiB blocks of the memory map";
  for (std::uint32_t address = KVALGO_PROBE_WORDS; address < KVALGO_PROBE_WORDS + 0x40u; address += 4)
    EXPECT_EQ(ram_word(address), kLeftOver) << "the algorithm wrote at " << std::hex << address;
}

}  // namespace
}  // namespace kvtest
