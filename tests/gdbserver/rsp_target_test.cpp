// The memory, register, monitor and XML packets on the real stack down to
// the emulated Cortex-M4, checked against the emulator's own view.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "emulated_server_target.h"
#include "kv/gdbserver/rsp_connection.h"
#include "kv/gdbserver/rsp_dispatch.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/rsp_packet.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/target_descriptions.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/testing/temp_dir.h"

namespace kv::gdbserver {
namespace {

// Sends payloads straight to dispatch_packet, without sockets, and compares the replies with what
// the emulated core holds. Memory is prepared with poke, which bypasses the server, and read back
// with word_at, so that reads and writes are checked independently. Register writes are read back
// through the session library instead. Target and settings outlive a single test, so a test that
// changes a setting has to leave a usable value behind.
constexpr std::uint32_t kScratch = 0x20004000;
constexpr unsigned kXpsr = 16;
// Core register 20 packs one-byte registers. The packets address them singly: 1c is the low byte,
// 1d the next and 1f the top one.
constexpr unsigned kSpecialBytes = 20;

class RspTarget : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { target = new testing::EmulatedServerTarget(); }
  static void TearDownTestSuite() {
    delete target;
    target = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(target->connected()); }

 public:
  // Public because collect_document, a free function, calls it. The payload goes in without frame
  // or checksum, and the flags last for the whole test.
  std::string ask(std::string_view payload) { return dispatch_packet(flags, payload).data; }

 protected:
  void poke(std::uint32_t address, std::uint32_t word) { target->probe().core().write(address, 4, word); }
  static std::string le_word(std::uint32_t value) { return little_endian_hex(value, 4); }

  static testing::EmulatedServerTarget* target;
  ConnectionFlags flags;
};

testing::EmulatedServerTarget* RspTarget::target = nullptr;

TEST_F(RspTarget, MemoryReadsAnswerTheBytesInAddressOrderInUpperCase) {
  poke(kScratch, 0xFF02B10A);
  // The core stores words little-endian, so 0xFF02B10A lies in memory as 0A, B1, 02, FF.
  EXPECT_EQ(ask("m20004000,4"), "0AB102FF");
  EXPECT_EQ(ask("m20004001,2"), "B102");
  EXPECT_EQ(ask("m0020004000,1"), "0A");  // leading zeros are no 64-bit address
}

TEST_F(RspTarget, MemoryRequestsTheTargetCannotServeGetErrorsAndTouchNothing) {
  poke(kScratch, 0x11223344);
  // Empties the access log after the poke, so the check after the loop sees just what the packets
  // caused.
  target->probe().clear_memory_accesses();
  const struct {
    const char* payload;
    const char* reply;
  } cases[] = {
      {"m120000000,4", "E02"},    // beyond 32 bits: no made-up zeros
      {"m20000000,4001", "E02"},  // longer than the transfer buffer
      {"mfffffffe,4", "E02"},     // past the end of the address space
      {"m20004000", "E02"},        {"m,4", "E02"},
      {"M120004000,1:00", "E03"},   // no lost write reported as done
      {"M20004000,4:0011", "E03"},  // data shorter than its length
      {"M20004000,2:zz00", "E03"}, {"M20004000,2", "E03"},
      {"X20004000,4:ab", "E03"},  // binary data shorter than its length
      {"X20004000,4001:", "E03"},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(c.payload), c.reply) << c.payload;
  EXPECT_TRUE(target->probe().memory_accesses().empty());
  EXPECT_EQ(target->word_at(kScratch), 0x11223344u);
}

TEST_F(RspTarget, MemoryIsNotTouchedWhileTheTargetRuns) {
  poke(kScratch, 0x11223344);
  ASSERT_EQ(session_api().target_resume(), 1);
  // Reads and writes are refused with the same codes as malformed requests. Any write that slipped
  // through would change the word checked after the halt.
  EXPECT_EQ(ask("m20004000,4"), "E02");
  EXPECT_EQ(ask("M20004000,4:00000000"), "E03");
  EXPECT_EQ(ask("X20004000,1:a"), "E03");
  ASSERT_EQ(session_api().target_halt(), 1);
  EXPECT_EQ(target->word_at(kScratch), 0x11223344u);
}

TEST_F(RspTarget, MemoryWritesReachTheTarget) {
  poke(kScratch, 0);
  // Three bytes in mixed-case hex change the lower three bytes of the word and leave the top byte
  // at 0.
  EXPECT_EQ(ask("M20004000,3:0a0B0c"), "OK");
  EXPECT_EQ(target->word_at(kScratch), 0x000C0B0Au);
  // An empty write succeeds and changes nothing. GDB sends one to find out whether binary writes
  // are supported.
  EXPECT_EQ(ask("X20004000,0:"), "OK");
  EXPECT_EQ(target->word_at(kScratch), 0x000C0B0Au);

  // Escaped binary data arrives un-escaped: two bytes of 0x7D.
  RspConnection connection;
  const std::string payload = "X20004000,2:}]}]";
  // Goes through RspConnection because ask skips the frame. The checksum covers the escaped text
  // as sent, while the length 2 counts the bytes after un-escaping.
  EXPECT_EQ(connection.receive("$" + payload + "#" +
                               lower_hex_of_bytes(std::string(1, char(compute_checksum(payload))))),
            "+$OK#9a");
  EXPECT_EQ(target->word_at(kScratch), 0x000C7D7Du);
}

TEST_F(RspTarget, TheRegisterFileFollowsTheTargetDescription) {
  std::string expected;
  for (unsigned n = 0; n <= 18; ++n) expected += le_word(target->core_register(n));
  // Registers 0 to 18 and the packed register 20 make 20 words of eight digits, 160 in all.
  expected += le_word(target->core_register(kSpecialBytes));
  target_settings().core_has_fpu[0] = false;
  EXPECT_EQ(ask("g"), expected);
  EXPECT_EQ(expected.size(), 160u);

  target_settings().core_has_fpu[0] = true;
  // The FPU adds register 33 and the 32 registers from 64 to 95: 53 words, 424 digits. The setting
  // stays on afterwards, which suits the file length that AShortRegisterFileWritesNothing expects.
  expected += le_word(target->core_register(33));
  for (unsigned n = 64; n <= 95; ++n) expected += le_word(target->core_register(n));
  EXPECT_EQ(ask("g"), expected);
  EXPECT_EQ(expected.size(), 424u);
}

TEST_F(RspTarget, SingleRegistersUseTheDescriptionsNumbers) {
  const std::uint32_t bytes = target->core_register(kSpecialBytes);
  // The numbers in packets are hex and follow the description: 19 is 25 and maps to core register
  // 16, while 21 and 40 are 33 and 64 and keep their numbers. One-byte registers answer with two
  // digits.
  const struct {
    const char* payload;
    std::string reply;
  } cases[] = {
      {"p0", le_word(target->core_register(0))},
      {"pf", le_word(target->core_register(15))},
      {"p19", le_word(target->core_register(kXpsr))},
      {"p1a", le_word(target->core_register(17))},
      {"p1c", little_endian_hex(bytes & 0xFF, 1)},
      {"p1f", little_endian_hex(bytes >> 24, 1)},
      {"p21", le_word(target->core_register(33))},
      {"p40", le_word(target->core_register(64))},
      {"p10", "E04"},  // no register of this core
      {"p65", "E04"},
      {"p", "E04"},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(c.payload), c.reply) << c.payload;
}

// The engine keeps written registers until the core runs again: the session
// library's own view is the oracle for writes.
std::uint32_t library_register(std::uint32_t number) {
  std::uint32_t value = 0;
  session_api().get_register(number, &value);
  return value;
}

TEST_F(RspTarget, RegisterWritesReachTheTarget) {
  // The digits are bytes from low to high, so 78563412 is 0x12345678.
  EXPECT_EQ(ask("P1=78563412"), "OK");
  EXPECT_EQ(library_register(1), 0x12345678u);
  const std::uint32_t bytes = library_register(kSpecialBytes);
  EXPECT_EQ(ask("P1d=ff"), "OK");  // BASEPRI: byte 1 of register 20 alone
  // The other bytes of register 20 must survive, so writing one byte has to keep the rest of the
  // word.
  EXPECT_EQ(library_register(kSpecialBytes), (bytes & ~0xFF00u) | 0xFF00u);
  EXPECT_EQ(ask("p1d"), "ff");
  EXPECT_EQ(ask("P1d=00"), "OK");
  EXPECT_EQ(library_register(kSpecialBytes), bytes & ~0xFF00u);

  const struct {
    const char* payload;
  } refused[] = {{"P1=1234"}, {"P1=zz345678"}, {"P10=00000000"}, {"P65=00000000"}, {"P1"}, {"P1d="}};
  for (const auto& c : refused) EXPECT_EQ(ask(c.payload), "E05") << c.payload;
  EXPECT_EQ(library_register(1), 0x12345678u);
}

TEST_F(RspTarget, AShortRegisterFileWritesNothing) {
  const std::string file = ask("g");
  ASSERT_EQ(file.size(), 424u);
  std::string changed = file;
  // Changes register 0 at the very front, so a server that wrote registers before checking the
  // length would be caught.
  changed.replace(0, 8, "efbeadde");
  // Two digits are one byte, the smallest shortfall possible.
  EXPECT_EQ(ask("G" + changed.substr(0, changed.size() - 2)), "E05");
  EXPECT_NE(library_register(0), 0xDEADBEEFu);
  EXPECT_EQ(ask("G" + changed), "OK");
  EXPECT_EQ(library_register(0), 0xDEADBEEFu);
  EXPECT_EQ(ask("g"), changed);
}

std::string hex_text(std::string_view text) { return upper_hex_of_bytes(text); }

TEST_F(RspTarget, MonitorCommandsAnswerWithTheirResultLine) {
  const struct {
    std::string payload;
    std::string line;
  } cases[] = {
      {"qRcmd," + hex_text("md 20000000"), "Command Executed successfully: md 20000000"},
      {"qRcmd," + hex_text("frobnicate"), "Unrecognized Command: frobnicate"},
      {"qRcmd,68656c7", "Unrecognized Command: hel\x07"},  // a last single digit is a character of its own
      {"qRcmd,zz", "Unrecognized Command String."},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(c.payload), hex_text(c.line + "\r\n")) << c.payload;
}

// The whole document through windows of 0x100 bytes, as a client collects it.
std::string collect_document(RspTarget& test, const std::string& prefix) {
  std::string document;
  // Offsets advance by 0x100 document bytes, whatever the escaped size of a reply. The bound of
  // 0x100000 ends the loop if no last piece ever comes.
  for (std::size_t offset = 0; offset < 0x100000; offset += 0x100) {
    std::stringstream request;
    request << prefix << std::hex << offset << ",100";
    const std::string reply = test.ask(request.str());
    // Failures come back as text, so the caller's comparison prints them instead of a document.
    if (reply.empty() || (reply[0] != 'm' && reply[0] != 'l')) return "error " + reply;
    document += unescape_payload(reply.substr(1));
    if (reply[0] == 'l') return document;
  }
  return "endless";
}

TEST_F(RspTarget, TheXmlDocumentsArriveWholeThroughTheirWindows) {
  EXPECT_EQ(collect_document(*this, "qXfer:features:read:target.xml:"), target_description_texts()[0]);
  const std::string map_path = target_settings().memory_map_files[0];
  EXPECT_EQ(collect_document(*this, "qXfer:memory-map:read::"), kv::testing::read_file(map_path));
  // An offset past the end gives an empty last piece, not an error.
  EXPECT_EQ(ask("qXfer:memory-map:read::100000,100"), "l");
  EXPECT_EQ(ask("qXfer:memory-map:read::0,zz"), "l");

  // A map that cannot be read gets an error reply, not silence.
  target_settings().memory_map_files[0] = map_path + ".missing";
  EXPECT_EQ(ask("qXfer:memory-map:read::0,100"), "E01");
  // The settings outlast this test, so the real path is put back.
  target_settings().memory_map_files[0] = map_path;
}

}  // namespace
}  // namespace kv::gdbserver
