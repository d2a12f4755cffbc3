// The probe update with one exchange broken: a reply garbled, or the probe
// pulled. The exchanges broken are every one from the key write on and
// every 16th before it. An update may fail, but it says it succeeded only
// when the probe runs the new firmware from a valid block, and a probe pulled
// at any point is updated at the next library load.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kv/command_exception.h"
#include "kv/probe/firmware_update.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/probe/update_block.h"
#include "probe_fixture.h"

namespace probetest {
namespace {

class UpdateExchangeFaultsTest : public ProbeTest {
 protected:
  void SetUp() override {
#ifndef KV_UPDATE_IMAGE
    GTEST_SKIP() << "srec_cat is not installed: no update image";
#else
    const std::string path = support.path() + "/tethra_arm.916";
    std::filesystem::copy_file(KV_UPDATE_IMAGE, path);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    std::ifstream bin(KV_UPDATE_BIN, std::ios::binary);
    image_block.assign(std::istreambuf_iterator<char>(bin), std::istreambuf_iterator<char>());
    ASSERT_EQ(image_block.size(), 0x3FFEu);
#endif
  }

  // A fresh library load and a probe on 9.12 (ROM 9.01), its exchanges counted from its start.
  void start_with_probe_on_912() {
    restart_library();
    watch_progress();
    open_probe();
    probe->firmware().put_original_firmware("9.01");
    probe->firmware().put_updated_firmware("9.12");
  }
  void watch_progress() {
    said_successful = false;
    kv::probe::set_update_progress_callback([this](const std::string& text) {
      said_successful = said_successful || text.find("Firmware update successful.") != std::string::npos;
    });
  }

  // The probe model's own state: the link may be broken after the update.
  bool runs_new_firmware() const {
    const std::vector<std::uint8_t> block = probe->firmware().update_block();
    return probe->firmware().running() == kvemu::RunningFirmware::updated &&
           probe->firmware().updated_firmware_valid() &&
           std::equal(image_block.begin(), image_block.end(), block.begin());
  }

  // A clean update's exchanges: every one from the key write on, every 16th before it.
  std::vector<std::size_t> exchanges_to_break() {
    start_with_probe_on_912();
    const std::size_t first = probe->observed().exchanges.size();
    kv::probe::RESET_CABLE();
    EXPECT_TRUE(said_successful && runs_new_firmware()) << "the update without faults";
    const auto& exchanges = probe->observed().exchanges;
    const std::vector<std::uint8_t> key_write_head{7, 138, 0, 0, 2, 0x0F, 0xBF, 0xFE};
    std::size_t key_write = exchanges.size();
    for (std::size_t i = first; i < exchanges.size(); ++i)
      if (exchanges[i].size() > key_write_head.size() &&
          std::equal(key_write_head.begin(), key_write_head.end(), exchanges[i].begin())) {
        key_write = i;
        break;
      }
    EXPECT_LT(key_write, exchanges.size()) << "no key write seen";
    std::vector<std::size_t> points;
    for (std::size_t i = first; i < key_write; i += 16) points.push_back(i);
    for (std::size_t i = key_write; i < exchanges.size(); ++i) points.push_back(i);
    return points;
  }

  std::vector<std::uint8_t> image_block;
  bool said_successful = false;
};

TEST_F(UpdateExchangeFaultsTest, OneGarbledReplyNeverPassesForASuccessfulUpdate) {
  std::vector<std::size_t> false_successes;
  int successes = 0;
  for (const std::size_t n : exchanges_to_break()) {
    start_with_probe_on_912();
    probe->corrupt_reply_at(n);
    kv::probe::RESET_CABLE();
    if (!said_successful) continue;
    ++successes;
    if (!runs_new_firmware()) false_successes.push_back(n);
  }
  EXPECT_TRUE(false_successes.empty()) << false_successes.size() << " garbled replies ended in \"successful\""
                                       << " without the new firmware, the first at exchange "
                                       << false_successes.front();
  EXPECT_GT(successes, 0) << "the retry after a garbled reply updates the probe";
}

TEST_F(UpdateExchangeFaultsTest, AProbePulledAtAnyExchangeIsUpdatedAtTheNextLoad) {
  std::vector<std::size_t> stuck;
  for (const std::size_t n : exchanges_to_break()) {
    start_with_probe_on_912();
    probe->pull_at(n);
    try {
      kv::probe::RESET_CABLE();
    } catch (const kv::CommandException&) {
    }
    restart_library();
    watch_progress();
    probe->replug();
    plug_probe_again();
    kv::probe::RESET_CABLE();
    if (!runs_new_firmware()) stuck.push_back(n);
  }
  EXPECT_TRUE(stuck.empty()) << stuck.size() << " probes pulled at an exchange stayed without the new firmware,"
                             << " the first pulled at exchange " << stuck.front();
}

}  // namespace
}  // namespace probetest
