// The vFlash packets and the multiload commands on the real stack: the
// session library's download, the programming library and the device's
// flash algorithm running in the emulated Cortex-M4 on its flash controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "capture_console.h"
#include "emulated_server_target.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_dispatch.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/rsp_monitor.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/stop_detection.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/temp_dir.h"
#include "kvemu/cortex_m/usb_probe_with_core.h"
#include "kvfw/firmware.h"
#include "locked_console.h"
#include "raw_rsp_client.h"
#include "running_servers.h"

namespace kv::gdbserver {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kFlashSize = 256 * 1024;
constexpr std::uint32_t kProgramCounter = 15;
// Only the start of the line: tests append the byte count, as in "552 bytes)", or match any count
// with printed_starting.
constexpr const char* kQueuingEnd = "CMD>Flash Write Queuing End - Start Flash programming (";

std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }
Bytes file_bytes(const std::string& path) {
  const std::string text = kv::testing::read_file(path);
  return {text.begin(), text.end()};
}

// The firmware image in three pieces, as a load of three sections sends it.
struct Piece {
  std::uint32_t address;
  Bytes bytes;
};
std::vector<Piece> image_pieces(const Bytes& image) {
  // For the 552-byte image the pieces are 64, 284 and 204 bytes long. The image must be longer
  // than 0x15C bytes, or the last range would run backwards.
  const std::uint32_t cuts[] = {0, 0x40, 0x15C, static_cast<std::uint32_t>(image.size())};
  std::vector<Piece> pieces;
  for (int i = 0; i < 3; ++i)
    pieces.push_back({cuts[i], Bytes(image.begin() + cuts[i], image.begin() + cuts[i + 1])});
  return pieces;
}

std::string write_packet(std::uint32_t address, const Bytes& bytes) {
  std::string address_text = big_endian_hex(address, 4);
  // Strips leading zeros but keeps at least one digit. "00000040" loses six characters and becomes
  // "40"; for address 0 nothing but zeros is found, so the min erases seven of eight and leaves
  // "0".
  address_text.erase(0, std::min(address_text.find_first_not_of('0'), address_text.size() - 1));
  // The data goes in raw, not escaped, because these packets are handed straight to
  // dispatch_packet and skip the layer that un-escapes.
  return "vFlashWrite:" + address_text + ":" + text_of(bytes);
}

class FlashPackets : public ::testing::Test {
 protected:
  // One emulated target serves the whole suite, so whatever a test changes on it lasts until SetUp
  // or the test itself puts it back.
  static void SetUpTestSuite() {
    target = new testing::EmulatedServerTarget(kvemu::cortex_m::usb_probe_m4_config());
  }
  static void TearDownTestSuite() {
    delete target;
    target = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(target->connected());
    // Fills the flash with 0xFF before each test, since the target is shared. The checks below
    // read 0xFF as "not programmed", which would prove nothing over an earlier test's image.
    ASSERT_TRUE(target->probe().core().load(0, Bytes(kFlashSize, 0xFF)));
    set_message_level(MessageLevel::command, true);
  }
  void TearDown() override {
    set_message_level(MessageLevel::command, false);
    // These two live outside the fixture: a test that fails midway through a multiload, or one
    // that ends the session, would otherwise pass its state on to the next.
    target_settings().multiload_active = false;
    session_ended() = false;
  }

  std::string packet(const std::string& payload) { return dispatch_packet(flags, payload).data; }
  std::string monitor(const std::string& command) {
    const std::string line = *bytes_of_hex(execute_monitor_command("qRcmd," + lower_hex_of_bytes(command)));
    return line.substr(0, line.size() - 2);
  }
  Bytes flash(std::uint32_t address, std::size_t count) {
    Bytes bytes(count);
    // Looks into the emulated core directly and not through the session library, so the flash can
    // be inspected while a download is still open.
    EXPECT_TRUE(target->probe().core().peek(address, bytes));
    return bytes;
  }
  long printed(const std::string& line) const {
    return std::count(console.lines.begin(), console.lines.end(), line);
  }
  long printed_starting(const std::string& start) const {
    return std::count_if(console.lines.begin(), console.lines.end(),
                         [&](const std::string& line) { return line.starts_with(start); });
  }

  static inline testing::EmulatedServerTarget* target = nullptr;
  ConnectionFlags flags;
  testing::CaptureConsole console;
  const Bytes image = file_bytes(KVFW_M4_BIN);
};

TEST_F(FlashPackets, ALoadQueuesEveryWriteAndProgramsTheirSumAtDone) {
  // Pins the size that the byte counts below depend on: 64 + 284 + 204 = 552.
  ASSERT_EQ(image.size(), 552u);
  EXPECT_EQ(packet("vFlashErase:0,1000"), "OK");
  for (const Piece& piece : image_pieces(image))
    EXPECT_EQ(packet(write_packet(piece.address, piece.bytes)), "OK");
  EXPECT_EQ(flash(0, 4), Bytes(4, 0xFF)) << "nothing is programmed before vFlashDone";
  EXPECT_EQ(packet("vFlashDone"), "OK") << ::testing::PrintToString(console.lines);
  EXPECT_EQ(flash(0, image.size()), image);
  const std::vector<std::string> expected{
      "CMD>Processing as GDBC_vFlash.erase", "CMD>Flash Write Queuing Begin",
      "CMD>Processing as GDBC_vFlash.write", "CMD>Queuing Write Flash @0 (64 bytes)",
      "CMD>Processing as GDBC_vFlash.write", "CMD>Queuing Write Flash @40 (284 bytes)",
      "CMD>Processing as GDBC_vFlash.write", "CMD>Queuing Write Flash @15c (204 bytes)",
      "CMD>Processing as GDBC_vFlash.done",  std::string(kQueuingEnd) + "552 bytes)"};
  // Picks out the expected lines in the order they were printed, repeats included. Other console
  // output is ignored, but a missing, extra or misplaced one of these lines fails the comparison.
  std::vector<std::string> flash_lines;
  for (const std::string& line : console.lines)
    if (std::find(expected.begin(), expected.end(), line) != expected.end()) flash_lines.push_back(line);
  EXPECT_EQ(flash_lines, expected);
}

TEST_F(FlashPackets, AWriteWithABadAddressAnswersE08AndQueuesNothing) {
  // The first address is 0x100 in value but has nine digits, and it is refused for its length in
  // spite of the leading zeros. The last payload lacks the colon that separates address and data.
  const struct {
    const char* payload;
    const char* error;
  } cases[] = {
      {"vFlashWrite:000000100:\x12\x34",
       "KV-ERROR: Writing Flash at 64-bit address @000000100 (2 bytes) not supported"},
      {"vFlashWrite:1g0:\x12\x34", "KV-ERROR: ERROR Writing Flash - Bad Parameters"},
      {"vFlashWrite::\x12\x34", "KV-ERROR: ERROR Writing Flash - Bad Parameters"},
      {"vFlashWrite:100", "KV-ERROR: ERROR Writing Flash - Bad Parameters"},
  };
  const Bytes good{0xA1, 0xB2, 0xC3, 0xD4};
  EXPECT_EQ(packet("vFlashErase:0,1000"), "OK");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(packet(c.payload), "E08");
    EXPECT_EQ(printed(c.error), 1) << ::testing::PrintToString(console.lines);
    // Three rows expect the same error line, so without clearing, the count of 1 would fail from
    // the second of them on.
    console.lines.clear();
  }
  EXPECT_EQ(packet(write_packet(0x1000, good)), "OK") << "the download is still open";
  EXPECT_EQ(packet("vFlashDone"), "OK");
  EXPECT_EQ(printed(std::string(kQueuingEnd) + "4 bytes)"), 1) << "the bad writes queued nothing";
  EXPECT_EQ(flash(0x1000, 4), good);
  // 0x100 is the address named by the nine-digit packet and by the one without data; it must still
  // be untouched.
  EXPECT_EQ(flash(0x100, 2), Bytes(2, 0xFF));
}

// The packet layer un-escapes the data before the handler sees it: "}" and
// the next byte XOR 0x20.
TEST_F(FlashPackets, EscapedDataBytesArriveExactly) {
  testing::LockedConsole locked;
  testing::RunningServers servers;
  ASSERT_TRUE(servers.running());
  testing::RawRspClient client(servers.base());
  ASSERT_TRUE(client.connected());
  // Each "}" is dropped and the byte after it is XORed with 0x20: "]" (0x5D) gives 0x7D, 0x03
  // gives 0x23, 0x04 gives 0x24 and 0x0A gives 0x2A. The "A" is a separate literal because \x0aA
  // would be read as one longer hex escape.
  const std::string escaped = std::string("}]}\x03}\x04}\x0a") + "A";
  for (const std::string& payload :
       {std::string("vFlashErase:0,1000"), "vFlashWrite:200:" + escaped, std::string("vFlashDone")}) {
    client.send(testing::RawRspClient::packet(payload));
    EXPECT_EQ(client.receive_frames(1), "+$OK#9a") << payload;
  }
  // The sixth byte is still 0xFF: nine bytes were sent, but only the five un-escaped ones were
  // programmed.
  EXPECT_EQ(flash(0x200, 6), (Bytes{0x7D, 0x23, 0x24, 0x2A, 'A', 0xFF}));
}

// A done without a download, and an erase whose range is not hex, are bad packets, not failed runs: the
// session goes on and no download is left open to refuse the reads.
TEST_F(FlashPackets, PacketsThatOpenNoDownloadAnswerE03AndTheSessionGoesOn) {
  testing::LockedConsole locked;
  testing::RunningServers servers;
  ASSERT_TRUE(servers.running());
  testing::RawRspClient client(servers.base());
  ASSERT_TRUE(client.connected());
  const std::string read = testing::RawRspClient::packet("m20000000,4");
  // vFlashDone stands at both ends: first with nothing before it, then after the bad erases, where
  // E03 shows that none of them opened a download.
  for (const char* payload : {"vFlashDone", "vFlashErase:zz,1000", "vFlashErase:0,1x00", "vFlashErase:0,",
                              "vFlashErase:,1000", "vFlashErase:0", "vFlashDone"}) {
    SCOPED_TRACE(payload);
    client.send(testing::RawRspClient::packet(payload));
    EXPECT_EQ(client.receive_frames(1), "+$E03#a8");
    client.send(read);
    // Only the length is compared, as the memory's content does not matter here. Four bytes read
    // make 13 characters, while an error reply such as "+$E02#a7" has 8.
    EXPECT_EQ(client.receive_frames(1).size(), std::string("+$00000000#00").size()) << "memory reads on";
    EXPECT_FALSE(session_ended());
  }
  EXPECT_FALSE(locked.printed("KV-ERROR: Error downloading to the device."));
  EXPECT_TRUE(locked.printed("KV-ERROR: vFlashDone without a download: nothing to program."));
  EXPECT_TRUE(locked.printed("KV-ERROR: ERROR Erasing Flash - Bad Parameters"));
}

TEST_F(FlashPackets, AMultiloadProgramsOnceAtItsEndAndKeepsTheProgramCounter) {
  // The reply claims success even though no multiload is open; the complaint appears on the
  // console alone.
  EXPECT_EQ(monitor("endmultiload"), "Command Executed successfully: endmultiload");
  EXPECT_EQ(printed("KV-ERROR: No multiload is open: nothing to program."), 1);
  EXPECT_FALSE(session_ended()) << "ending a multiload that never began is no failed programming run";

  constexpr std::uint32_t kPcBefore = 0x100;
  // Gives the program counter a known value before the flash algorithm runs in the same core, so
  // the comparison at the end shows that it was put back.
  ASSERT_EQ(session_api().set_register(kProgramCounter, kPcBefore), 1);
  console.lines.clear();
  EXPECT_EQ(monitor("startmultiload"), "Command Executed successfully: startmultiload");
  const std::vector<Piece> pieces = image_pieces(image);
  for (std::size_t load = 0; load < 2; ++load) {
    EXPECT_EQ(packet("vFlashErase:0,1000"), "OK");
    // Load 0 sends the first and last pieces (64 + 204 bytes), load 1 the middle one (284). The
    // image comes out whole only if both loads are kept until the end.
    for (std::size_t i = load; i < pieces.size(); i += 2)
      EXPECT_EQ(packet(write_packet(pieces[i].address, pieces[i].bytes)), "OK");
    EXPECT_EQ(packet("vFlashDone"), "OK");
    EXPECT_EQ(flash(0, 4), Bytes(4, 0xFF)) << "load " << load << " programmed nothing";
    // Starting again between the loads must not throw away load 0. The final image and the single
    // "Queuing Begin" line depend on that.
    if (load == 0) {
      EXPECT_EQ(monitor("startmultiload"), "Command Executed successfully: startmultiload");
      EXPECT_EQ(printed("KV-ERROR: A multiload is already open: its loads are kept."), 1);
    }
  }
  EXPECT_EQ(monitor("endmultiload"), "Command Executed successfully: endmultiload");
  EXPECT_FALSE(target_settings().multiload_active);
  EXPECT_EQ(flash(0, image.size()), image);
  EXPECT_EQ(printed_starting("CMD>Flash Write Queuing Begin"), 1);
  EXPECT_EQ(printed_starting(kQueuingEnd), 1);
  EXPECT_EQ(printed(std::string(kQueuingEnd) + "552 bytes)"), 1);
  // Counts cannot be negative, so a sum of 0 means that neither line was printed.
  EXPECT_EQ(printed("CMD>Processing as GDBC_vFlash.erase") + printed("CMD>Processing as GDBC_vFlash.done"), 0)
      << "in multiload mode erase and done answer without a word";
  std::uint32_t pc_after = 0;
  ASSERT_EQ(session_api().get_register(kProgramCounter, &pc_after), 1);
  EXPECT_EQ(pc_after, kPcBefore);
}

TEST_F(FlashPackets, AFailedProgrammingRunAnswersE03AndEndsTheSession) {
  kv::testing::CapturingLogSink log;
  const std::string algorithm =
      target->folder() + kSupportFilesSubfolder + "Kvtest/K4/Kvtest_K4_M4_flash.arp";
  // With the algorithm file moved away, erase and write still answer OK and the failure shows only
  // at vFlashDone. The checks before the file is moved back are EXPECTs, which do not leave the
  // test, so a failed one cannot keep the shared folder without its algorithm.
  std::filesystem::rename(algorithm, algorithm + ".away");
  EXPECT_EQ(packet("vFlashErase:0,1000"), "OK");
  EXPECT_EQ(packet(write_packet(0, image)), "OK");
  EXPECT_EQ(packet("vFlashDone"), "E03");
  std::filesystem::rename(algorithm + ".away", algorithm);
  EXPECT_TRUE(session_ended());
  EXPECT_EQ(printed("KV-ERROR: Error downloading to the device."), 1);
  EXPECT_TRUE(log.contains("KVMessageDlg : Error during flash programming. Terminating debug session."))
      << ::testing::PrintToString(log.lines());
  EXPECT_EQ(flash(0, 4), Bytes(4, 0xFF));
}

}  // namespace
}  // namespace kv::gdbserver
