// CM on an emulated M4 whose clock keeps pace with the fake clock: a file
// without NO_TIMING_TEST has the back end measure the core clock, and
// 09BIT_TRIM= has it search the trim of an oscillator whose frequency
// follows two trim bytes in RAM (trim, and the fine bit below it).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "algorithm_rig.h"
#include "kv/arm/arm_core_model.h"
#include "kv/prog/algo/loaded_algorithm.h"

namespace kvtest {
namespace {

constexpr std::uint32_t kTrim = 0x2000FFF0;
constexpr std::uint32_t kFineTrim = 0x2000FFF1;
constexpr std::uint32_t kTimingCode = 0x2000FE00;

// MHz by the 9-bit trim (trim << 1 | fine), falling as it rises.
double curve(std::uint16_t trim9) { return 60.0 - trim9 * 0.05; }

kvemu::cortex_m::CoreConfig clocked_m4(std::function<std::int64_t()> now, std::function<double()> megahertz) {
  kvemu::cortex_m::CoreConfig config = algorithm_m4();
  kvemu::cortex_m::ClockedExecution clocked;
  clocked.now_microseconds = std::move(now);
  clocked.megahertz = std::move(megahertz);
  clocked.cycles_per_instruction = 40.0;
  clocked.access_microseconds = 250.0;
  config.clocked = clocked;
  return config;
}

class ClockedAlgorithm : public AlgorithmRig {
 protected:
  ClockedAlgorithm()
      : AlgorithmRig(clocked_m4([this] { return sandbox.clock.now(); }, [this] { return megahertz(); })) {
    kv::arm::current_core_settings().ram_load_address = kTimingCode;
    const std::array<std::uint8_t, 2> start{0x80, 0x00};
    EXPECT_TRUE(probe.core().load(kTrim, start));
  }

  std::uint16_t trim9() {
    std::array<std::uint8_t, 2> bytes{};
    EXPECT_TRUE(probe.core().peek(kTrim, bytes));
    return static_cast<std::uint16_t>(bytes[0] << 1 | (bytes[1] & 1));
  }
  double megahertz() { return curve(trim9()); }

  // The classic file as a timed one, with `lines` in front.
  std::string timed_variant(const std::string& name, const std::string& lines) {
    std::string text = read_text(kClassic);
    text = text.substr(0, text.find('\x1a'));
    const std::size_t keyword = text.find("NO_TIMING_TEST");
    EXPECT_NE(keyword, std::string::npos);
    text.erase(keyword, text.find('\n', keyword) + 1 - keyword);
    return support.write_file(name, lines + text);
  }
};

TEST_F(ClockedAlgorithm, CmOfATimedFileMeasuresTheCoreClock) {
  const double expected_mhz = megahertz();

  ASSERT_EQ(execute("CM " + timed_variant("timed.arp", "") + " 0"), 0)
      << ::testing::PrintToString(sandbox.host.output());

  const auto& module = kv::prog::algo::loaded_algorithm().module;
  EXPECT_TRUE(module.module_selected);
  // Without a flash clock divider the algorithm gets the clock in kHz.
  EXPECT_NEAR(module.clock_value, expected_mhz * 1000.0, expected_mhz * 1000.0 * 0.01);
}

TEST_F(ClockedAlgorithm, NineBitTrimBringsTheOscillatorToTheFilesFrequency) {
  record.do_trim = 1;
  const std::string line = "09BIT_TRIM=2000FFF0/2000FFF1/01/2000FFF2/2000FFF3/02DC6C00/\n";

  ASSERT_EQ(execute("CM " + timed_variant("trimmed.arp", line) + " 0"), 0)
      << ::testing::PrintToString(sandbox.host.output());

  EXPECT_FALSE(shown("Error measuring trim values."));
  EXPECT_TRUE(shown("(Recommended TRIM=$")) << ::testing::PrintToString(sandbox.host.output());
  EXPECT_LT(std::abs(megahertz() - 48.0), 48.0 * 0.005) << "the closest trim is left in the registers";
  const auto& module = kv::prog::algo::loaded_algorithm().module;
  EXPECT_NEAR(module.clock_value, 48'000.0, 48'000.0 * 0.01) << "the clock is measured after the trim";
}

}  // namespace
}  // namespace kvtest
