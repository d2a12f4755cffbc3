// The packet text and the dispatch table, without a target: the session
// library is not loaded, so every target call answers its failure value.
#include <gtest/gtest.h>

#include <string>

#include "kv/gdbserver/rsp_dispatch.h"
#include "kv/gdbserver/rsp_packet.h"
#include "kv/gdbserver/rsp_xfer.h"

namespace kv::gdbserver {
namespace {

// Checks the server's text layer with plain strings, from framing, checksums and escaping up to
// the dispatch table and the windows that cut long documents into replies. Dispatch tests hand a
// bare payload and a ConnectionFlags to dispatch_packet and look at the returned data,
// acknowledgement and checksum. The flags carry state from one packet to the next, so tables use
// fresh flags per case while the acknowledgement and kill test reuses one set.
TEST(RspPacket, CheckNeedsAStartADelimiterAndTwoHexDigits) {
  // Well formed is about shape alone: $g#AF passes although g sums to 67. A leading
  // acknowledgement character is accepted too.
  const struct {
    const char* packet;
    bool well_formed;
  } cases[] = {
      {"$g#67", true}, {"$#00", true},   {"+$g#67", true}, {"$g#6", false}, {"$g", false},
      {"g#67", false}, {"$g#zz", false}, {"$g#6G", false}, {"$g#AF", true}, {"-#00", true},
  };
  for (const auto& c : cases) EXPECT_EQ(check_packet(c.packet), c.well_formed) << c.packet;
}

TEST(RspPacket, ChecksumsAreTheByteSumModulo256) {
  EXPECT_EQ(compute_checksum("g"), 0x67);
  EXPECT_EQ(compute_checksum("m0,4"), 0xfd);
  // Three times 0xff is 0x2fd, of which the low byte 0xfd remains.
  EXPECT_EQ(compute_checksum(std::string(3, '\xff')), 0xfd);
  EXPECT_EQ(packet_checksum("$g#A6"), 0xa6);
  // A digit that is not hex makes the packet's checksum read as 0.
  EXPECT_EQ(packet_checksum("$g#x6"), 0);
  // The bytes of m4,4 add up to 0x101, so the sum has to drop its carry to match 01.
  EXPECT_TRUE(checksum_matches(packet_payload("$m4,4#01"), packet_checksum("$m4,4#01")));
  EXPECT_EQ(frame_reply({"+", "OK", compute_checksum("OK")}), "+$OK#9a");
  EXPECT_EQ(byte_to_hex(0x0A), "0A");
}

TEST(RspPacket, EscapesRoundTripAndATrailingEscapeIsDropped) {
  // An escaped byte is } followed by the byte xor 0x20: ] is 0x5d, which turns back into 0x7d, the
  // } itself.
  EXPECT_EQ(unescape_payload("X1000,2:}]}]"), "X1000,2:}}");
  EXPECT_EQ(unescape_payload("a}"), "a");
  // The NUL is added as a char because a string literal would end there. It must pass through
  // unescaped, unlike # (0x23 to 0x03) and * (0x2a to 0x0a).
  const std::string binary = std::string("#$}*") + '\0' + "plain";
  EXPECT_EQ(escape_binary(binary), std::string("}\x03}\x04}]}\x0a") + '\0' + "plain");
  EXPECT_EQ(unescape_payload(escape_binary(binary)), binary);
}

TEST(RspDispatch, TheHandshakeAnnouncesWhatIsServedByteForByte) {
  ConnectionFlags flags;
  // The features the client lists do not show up in the reply.
  const GdbPacket reply = dispatch_packet(flags, "qSupported:multiprocess+;swbreak+");
  EXPECT_EQ(reply.data,
            "PacketSize=480;qXfer:memory-map:read+;qXfer:features:read+;QStartNoAckMode+;vContSupported+");
  EXPECT_EQ(reply.acknowledgement, "+");
  EXPECT_EQ(reply.checksum, compute_checksum(reply.data));
}

TEST(RspDispatch, TheFirstMatchingPrefixWins) {
  // A row may answer a payload that differs from its prefix, as qsThreadInfo does, and a longer
  // name must not fall to a shorter row: vContX matches neither vCont? nor vCont;.
  const struct {
    const char* payload;
    const char* prefix;  // of the row that answers, "" for none
  } cases[] = {
      {"qXfer:features:read:target.xml:0,3ff", "qXfer:features:read:"},
      {"qXfer:memory-map:read::0,3ff", "qXfer:memory-map:read::"},
      {"qC", "qC"},
      {"qCRC:0,100", ""},  // compare-sections must not get a thread id for a CRC
      {"qsThreadInfo", "qfThreadInfo"},
      {"qTStatus", "qTStatus"},
      {"QStartNoAckMode", "QStartNoAckMode"},
      {"vCont?", "vCont?"},
      {"vCont;s:1;c", "vCont;"},
      {"vContX", ""},
      {"vFlashDone", "vFlashDone"},
      {"X20000000,0:", "X"},
      {"Z0,1000,2", "Z"},
  };
  for (const auto& c : cases) {
    const DispatchRow* row = find_dispatch_row(c.payload);
    EXPECT_EQ(row == nullptr ? "" : std::string(row->prefix), c.prefix) << c.payload;
  }
}

TEST(RspDispatch, QueriesWithoutTargetAccessGetTheirFixedReplies) {
  const struct {
    const char* payload;
    const char* reply;
  } cases[] = {
      {"qTStatus", "T0"},
      {"qL1200000000000000000", "qM0010000000000000000"},
      {"qAttached", "1"},
      {"vCont?", "vCont;c;C;s;S"},
      {"vMustReplyEmpty", ""},
      {"qOffsets", ""},
      {"qCRC:0,100", ""},
      {"QNonStop:0", ""},
      {"?", "S05"},
  };
  for (const auto& c : cases) {
    ConnectionFlags flags;
    EXPECT_EQ(dispatch_packet(flags, c.payload).data, c.reply) << c.payload;
  }
}

TEST(RspDispatch, NoAckModeIsStillAcknowledgedOnceAndKillIsReportedOnce) {
  ConnectionFlags flags;
  // The switch to no-ack mode is itself acknowledged, so the flag takes effect from the next
  // packet on.
  const GdbPacket reply = dispatch_packet(flags, "QStartNoAckMode");
  EXPECT_EQ(reply.acknowledgement, "+");
  EXPECT_EQ(reply.data, "OK");
  EXPECT_TRUE(flags.no_ack_mode);
  EXPECT_EQ(dispatch_packet(flags, "qTStatus").acknowledgement, "");

  flags.target_killed = true;
  // The first ? uses up the kill flag, so the second one reports the ordinary stop again.
  EXPECT_EQ(dispatch_packet(flags, "?").data, "X09");
  EXPECT_EQ(dispatch_packet(flags, "?").data, "S05");
}

// Without a session library every target access fails: the error replies, never made-up data.
TEST(RspDispatch, TargetPacketsWithoutALibraryGetTheirErrorReplies) {
  // The number tells which kind of access failed: E02 a memory read, E03 a memory write, E04 a
  // register read and E05 a register write. Malformed requests share the number of their kind.
  const struct {
    const char* payload;
    const char* reply;
  } cases[] = {
      {"m20000000,4", "E02"}, {"mzz,4", "E02"},        {"M20000000,1:00", "E03"}, {"X20000000,1:a", "E03"},
      {"g", "E04"},           {"p0", "E04"},           {"pxyz", "E04"},           {"P0=00000000", "E05"},
      {"G00", "E05"},         {"P65=00000000", "E05"},
  };
  for (const auto& c : cases) {
    ConnectionFlags flags;
    EXPECT_EQ(dispatch_packet(flags, c.payload).data, c.reply) << c.payload;
  }
}

TEST(RspXfer, WindowsArriveInPiecesAndEscaped) {
  // The document has 1496 + 4 = 1500 bytes (0x5dc), so two windows of 0x3ff (1023) bytes cover it.
  // The first reply starts with m for more to come, the second with l for the last piece.
  const std::string document = std::string(1496, 'a') + "#$}*";
  const std::string first = document_window(document, "0,3ff");
  ASSERT_EQ(first.size(), 1u + 0x3ff);
  EXPECT_EQ(first[0], 'm');
  const std::string last = document_window(document, "3ff,3ff");
  EXPECT_EQ(last, "l" + std::string(1496 - 0x3ff, 'a') + "}\x03}\x04}]}\x0a");
  // The last piece holds 1500 - 1023 = 477 document bytes, though escaping makes it four
  // characters longer.
  EXPECT_EQ(unescape_payload(last.substr(1)).size(), 477u);
  EXPECT_EQ(document_window(document, "5dc,10"), "l");
  // Offset plus length would wrap around 64 bits to 0xf here, yet the answer is the same empty
  // last piece as for an offset at the document's end.
  EXPECT_EQ(document_window(document, "ffffffffffffffff,10"), "l");
  EXPECT_EQ(document_window(document, "0,zz"), "l");
  // A window's length counts bytes before escaping: 0x5dc is enough for the whole document even
  // though the reply carries 1504 characters after the l.
  EXPECT_EQ(document_window(document, "0,5dc"), "l" + escape_binary(document));
}

}  // namespace
}  // namespace kv::gdbserver
