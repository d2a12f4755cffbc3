// The host side of VC: the CRC-16 against Python's binascii.crc_hqx (whose
// value over the data it gives once two zero bytes follow), the routine
// image against the same routine assembled by the cross compiler, and SC
// and VV, which no algorithm enables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/program/crc16.h"
#include "kv/prog/program/crc_commands.h"
#include "kv/prog/session_state.h"
#include "program_fixture.h"

namespace {

using namespace prog_program_test;
using kv::prog::program::crc16;
using kv::prog::program::crc_routine_image;
using kv::prog::program::kCrcRoutineBytes;
using Bytes = std::vector<std::uint8_t>;

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Two lowercase digits per byte with the leading zero kept, so 0x0A becomes 0a and fromhex can
// pair the digits again.
std::string hex_of(const Bytes& bytes) {
  std::string text;
  char two[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

std::string command_output(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  // A pipe that cannot be opened gives an empty string, which the caller has to tell apart from an
  // answer.
  if (pipe == nullptr) return output;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
  pclose(pipe);
  return output;
}

TEST(Crc16, KnownValuesAndTheTable) {
  // The plain call leaves the last two bytes in the register without carrying them through the
  // polynomial, hence 0xBEEF; the two zero bytes added below push them through and give 0x31C3,
  // the usual check value of this CRC.
  EXPECT_EQ(crc16(text_bytes("123456789")), 0xBEEF);
  Bytes augmented = text_bytes("123456789");
  augmented.insert(augmented.end(), 2, 0);
  EXPECT_EQ(crc16(augmented), 0x31C3);
  EXPECT_EQ(crc16(Bytes(16, 0xFF)), 0x95B4);
  // Entry 1 is the polynomial itself, and entry 255 checks the far end of the table.
  EXPECT_EQ(kv::prog::program::crc16_table()[1], 0x1021);
  EXPECT_EQ(kv::prog::program::crc16_table()[255], 0x1EF0);
  // A run continues from the CRC of the one before it.
  const Bytes whole = text_bytes("123456789");
  // Splits the text into 1234 and 56789 and passes the CRC of the first part as the start value of
  // the second.
  EXPECT_EQ(crc16(Bytes(whole.begin() + 4, whole.end()), crc16(Bytes(whole.begin(), whole.begin() + 4))),
            0xBEEF);
}

#ifdef KV_PYTHON3
TEST(Crc16, OverTheDataAndTwoZeroBytesItIsCrcHqx) {
  // The fixed seed gives the same data on each run, so a failing length can be repeated.
  std::mt19937 random(55);
  for (std::size_t length : {1u, 2u, 17u, 255u, 1000u}) {
    Bytes data(length);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    // The script uses single quotes because the command line wraps it in double quotes; the data
    // adds hex digits only, so nothing needs escaping.
    const std::string script =
        "import binascii;print(binascii.crc_hqx(bytes.fromhex('" + hex_of(data) + "'), 0))";
    const std::string answer = command_output(std::string(KV_PYTHON3) + " -c \"" + script + "\"");
    // Stops here when Python gave nothing, as stoul would throw on an empty string.
    ASSERT_FALSE(answer.empty());
    // The zeros are added only after the script took its hex text, because crc_hqx already
    // accounts for them itself.
    data.insert(data.end(), 2, 0);
    EXPECT_EQ(crc16(data), std::stoul(answer)) << length;
  }
}
#endif

TEST(CrcRoutineImage, LayoutOfBothVariants) {
  for (bool running : {false, true}) {
    const auto image = crc_routine_image(running);
    // 0x24 bytes of code and mask word, then 256 table entries of two bytes: 36 + 512 = 548.
    EXPECT_EQ(image.size(), 548u);
    EXPECT_EQ(image[0x20] | image[0x21] << 8 | image[0x22] << 16 | image[0x23] << 24, 0xFFFF);
    // Entry i lies at 0x24 + 2 * i, low byte first, so entry 1 is at offset 2 and entry 255 at
    // offset 510 of the table.
    EXPECT_EQ(image[0x24 + 2] | image[0x24 + 3] << 8, 0x1021);
    EXPECT_EQ(image[0x24 + 510] | image[0x24 + 511] << 8, 0x1EF0);
    EXPECT_EQ(image[0x1E] | image[0x1F] << 8, running ? 0x4770 : 0xBE00) << "bx lr, or bkpt";
  }
  const auto classic = crc_routine_image(false);
  const auto running = crc_routine_image(true);
  std::size_t differing = 0;
  // Counting differing bytes also proves that the table and the rest of the code are the same in
  // both variants.
  for (std::size_t i = 0; i < kCrcRoutineBytes; ++i) differing += classic[i] != running[i];
  EXPECT_EQ(differing, 4u) << "the count register twice and both bytes of the end";
}

#if defined(KV_ARM_GCC) && defined(KV_ARM_OBJCOPY)
TEST(CrcRoutineImage, CodeIsTheAssembledRoutine) {
  const std::string object = ::testing::TempDir() + "crc16_routine.o";
  const std::string binary = ::testing::TempDir() + "crc16_routine.bin";
  ASSERT_EQ(std::system((std::string(KV_ARM_GCC) + " -mcpu=cortex-m0 -mthumb -c " + KV_CRC_ROUTINE_SOURCE +
                         " -o " + object)
                            .c_str()),
            0);
  ASSERT_EQ(std::system((std::string(KV_ARM_OBJCOPY) + " -O binary " + object + " " + binary).c_str()), 0);
  std::ifstream in(binary, std::ios::binary);
  const Bytes assembled{std::istreambuf_iterator<char>(in), {}};
  // The assembled source holds no table, so its length must end exactly where the table starts in
  // the image.
  ASSERT_EQ(assembled.size(), 0x24u) << "code and mask word";
  // The source assembles to the classic variant, which ends in the breakpoint; the test above ties
  // the running variant to it by its four differing bytes.
  const auto image = crc_routine_image(false);
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 0x24), assembled);
}
#endif

using CrcCommands = ProgramFixture;

TEST_F(CrcCommands, ScAndVvAnswerWithCode33) {
  for (const char* line : {"SC", "VV 1234"}) EXPECT_EQ(run(line), 33) << line;
}

// A running algorithm whose CRC command fails, its result word still
// holding the value the file side expects. The emulated algorithm never
// fails this command.
class FailingCrcCommand final : public RunningAlgorithmCommands {
 public:
  explicit FailingCrcCommand(std::int32_t stale) : stale_(stale) {}
  CommandOutcome run(std::int32_t command, const CommandParameters&, std::uint32_t,
                     AlgorithmResponse& response) override {
    // The result word is filled in although the command fails, so a caller that looks at the word
    // before the outcome would take it for a match.
    if (command == kCrcCommand) response.result1 = stale_;
    return CommandOutcome::failed;
  }
  void run_failure_command() override { ++failure_commands; }
  void process_command_list() override {}
  bool listed(std::int32_t) override { return true; }
  bool query_structure(std::int32_t) override { return true; }
  int failure_commands = 0;

 private:
  std::int32_t stale_;
};

TEST_F(CrcCommands, AFailedCrcCommandFailsVcWhateverItsResultWord) {
  set_command_active(kVC, true);
  loaded_algorithm().options.running_algorithm = true;
  // Sixteen zero bytes from a zero start value leave the CRC at 0, so the stale word equals the
  // file's CRC and only the failed outcome can make VC fail.
  for (std::uint32_t i = 0; i < 16; ++i) add(0x10000 + i, 0);
  load_image();
  FailingCrcCommand commands(crc16(Bytes(16, 0)));
  // Declared after the commands object, so it is destroyed first and the object outlives its use.
  ScopedRunningAlgorithmCommands use_commands(commands);
  EXPECT_EQ(run("VC"), kv::prog::program::kCrcMismatch);
  EXPECT_EQ(commands.failure_commands, 1);
  EXPECT_FALSE(shown("Checksum Verification Successful."));
  // The failed run must not be recorded as verified either.
  EXPECT_TRUE(kv::prog::verified_crc_ranges().empty());
}

}  // namespace
