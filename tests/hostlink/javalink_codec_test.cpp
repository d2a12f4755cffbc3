// The Java-link request and reply format, through the host's callbacks.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "kv/javalink.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"
#include "scripted_host.h"

namespace {

using hostlink_test::Bytes;
using hostlink_test::counted;

// A test builds a request with javalink_begin_request and the put calls, sends it with
// KV_Javalink_Transmit and then reads the reply with the get calls. The codec keeps request and
// reply between those calls, so their order matters.
class JavalinkCodec : public ::testing::Test {
 protected:
  // Must stay above host: members are built in declaration order, and host's initializer already
  // uses shared.host.
  kv::testing::SharedSandbox shared;
  hostlink_test::ScriptedHost host{shared.host};
  kv::testing::CapturingLogSink log;
};

TEST_F(JavalinkCodec, EmptyRequestIsTheHeaderAloneNumberedFromOne) {
  kv::hostlink::javalink_begin_request();
  EXPECT_TRUE(kv::hostlink::KV_Javalink_Transmit());
  kv::hostlink::javalink_begin_request();
  EXPECT_TRUE(kv::hostlink::KV_Javalink_Transmit());

  ASSERT_EQ(host.requests().size(), 2u);
  // Three lead bytes, then the total length 23 in bytes 3 to 6 and the sequence number 1 in bytes
  // 7 to 10, both high byte first; twelve zero bytes bring the header to 23.
  const Bytes first{0xAA, 0x55, 0x01, 0, 0, 0, 23, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(host.requests()[0], first);
  Bytes second = first;
  second[10] = 2;
  EXPECT_EQ(host.requests()[1], second);
}

TEST_F(JavalinkCodec, ReplyMustCarryTheInvertedSequenceOfTheRequest) {
  struct Case {
    Bytes inverted;
    bool accepted;
  };
  // For request 1 the reply must hold ~0x00000001 = 0xFFFFFFFE, high byte first. The refused rows
  // are the inverse of 0, the number sent back uninverted, and the right value in reversed byte
  // order.
  const Case cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFE}, true},
      {{0xFF, 0xFF, 0xFF, 0xFF}, false},
      {{0x00, 0x00, 0x00, 0x01}, false},
      {{0xFE, 0xFF, 0xFF, 0xFF}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.inverted));
    kv::testing::SharedSandbox fresh;  // every unit as loaded: the next request is number 1 again
    hostlink_test::ScriptedHost replies{fresh.host};
    kv::testing::CapturingLogSink lines;
    replies.set_inverted_sequence(c.inverted);
    kv::hostlink::javalink_begin_request();
    EXPECT_EQ(kv::hostlink::KV_Javalink_Transmit(), c.accepted);
    EXPECT_EQ(lines.contains("DUV:KV_Javalink_Transmit : ERROR processing response."), !c.accepted);
  }
}

TEST_F(JavalinkCodec, ReplyHeaderIsChecked) {
  struct Case {
    const char* name;
    Bytes header;
    std::uint32_t length;
    bool accepted;
  };
  const Bytes good{0xBB, 0x66, 0x01};
  // A claimed length passes from 23, the bare header, up to 8191. The host sends an empty body
  // throughout and only the length field changes, so 8191 passes on the claim alone.
  const Case cases[] = {
      {"length 10", good, 10, false},
      {"length 11", good, 11, false},
      {"length 22", good, 22, false},
      {"length 23", good, 23, true},
      {"length 8191", good, 8191, true},
      {"length 8192", good, 8192, false},
      {"request magic", {0xAA, 0x55, 0x01}, 23, false},
      {"version 2", {0xBB, 0x66, 0x02}, 23, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.set_header(c.header[0], c.header[1], c.header[2]);
    host.set_length(c.length);
    kv::hostlink::javalink_begin_request();
    EXPECT_EQ(kv::hostlink::KV_Javalink_Transmit(), c.accepted);
    EXPECT_EQ(kv::hostlink::javalink_check_reply(), c.accepted);
  }
}

TEST_F(JavalinkCodec, EmptyReplyBodyGivesNothing) {
  kv::hostlink::javalink_begin_request();
  ASSERT_TRUE(kv::hostlink::KV_Javalink_Transmit());
  // The outputs start out nonzero or nonempty so that the checks below show a failed get clearing
  // its output instead of leaving it alone.
  std::uint8_t b = 1;
  std::uint16_t w = 1;
  std::uint32_t l = 1;
  kv::ShortStr255 s("x");
  std::string t("x");
  bool flag = true;
  EXPECT_FALSE(kv::hostlink::javalink_get_byte(b));
  EXPECT_FALSE(kv::hostlink::javalink_get_word(w));
  EXPECT_FALSE(kv::hostlink::javalink_get_long(l));
  EXPECT_FALSE(kv::hostlink::javalink_get_string(s));
  EXPECT_FALSE(kv::hostlink::javalink_get_text(t));
  EXPECT_FALSE(kv::hostlink::javalink_get_boolean(flag));
  EXPECT_EQ(b, 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(l, 0u);
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(t.empty());
  EXPECT_FALSE(flag);
}

TEST_F(JavalinkCodec, ValuesTravelBigEndianInTheirOrder) {
  kv::hostlink::javalink_begin_request();
  EXPECT_TRUE(kv::hostlink::javalink_put_byte(0x12));
  EXPECT_TRUE(kv::hostlink::javalink_put_word(0x3456));
  EXPECT_TRUE(kv::hostlink::javalink_put_long(0x789ABCDE));
  EXPECT_TRUE(kv::hostlink::javalink_put_string("abc"));
  EXPECT_TRUE(kv::hostlink::javalink_put_boolean(true));
  EXPECT_TRUE(kv::hostlink::javalink_put_boolean(false));
  // Read below as byte FE, word CAFE, long 01020304, "ok" after its count 2, "lon" after its count
  // 3, then two booleans. 05 reads as true although the codec itself writes true as FF.
  host.answer({0xFE, 0xCA, 0xFE, 0x01, 0x02, 0x03, 0x04, 0x02, 'o', 'k', 0x03, 'l', 'o', 'n', 0x05, 0x00});
  ASSERT_TRUE(kv::hostlink::KV_Javalink_Transmit());

  const Bytes body{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0x03, 'a', 'b', 'c', 0xFF, 0x00};
  EXPECT_EQ(host.last_body(), body);
  // Byte 6 is the low byte of the length: 23 + 13 body bytes = 36.
  EXPECT_EQ(host.requests()[0][6], 23 + body.size());

  std::uint8_t b = 0;
  std::uint16_t w = 0;
  std::uint32_t l = 0;
  kv::ShortStr255 s;
  std::string t;
  bool yes = false, no = true, beyond = true;
  EXPECT_TRUE(kv::hostlink::javalink_get_byte(b));
  EXPECT_TRUE(kv::hostlink::javalink_get_word(w));
  EXPECT_TRUE(kv::hostlink::javalink_get_long(l));
  EXPECT_TRUE(kv::hostlink::javalink_get_string(s));
  EXPECT_TRUE(kv::hostlink::javalink_get_text(t));
  EXPECT_TRUE(kv::hostlink::javalink_get_boolean(yes));
  EXPECT_TRUE(kv::hostlink::javalink_get_boolean(no));
  // All 16 reply bytes are used up by now, so this get fails and clears its output.
  EXPECT_FALSE(kv::hostlink::javalink_get_boolean(beyond));
  EXPECT_EQ(b, 0xFE);
  EXPECT_EQ(w, 0xCAFE);
  EXPECT_EQ(l, 0x01020304u);
  EXPECT_EQ(s, "ok");
  EXPECT_EQ(t, "lon");
  EXPECT_TRUE(yes);
  EXPECT_FALSE(no);
  EXPECT_FALSE(beyond);
}

TEST_F(JavalinkCodec, ValuesRunningPastTheReplyAreNotRead) {
  // The count promises 5 characters but 2 follow; the string comes back empty, not cut to "ab".
  host.answer({0x05, 'a', 'b'});
  kv::hostlink::javalink_begin_request();
  ASSERT_TRUE(kv::hostlink::KV_Javalink_Transmit());
  kv::ShortStr255 s("x");
  EXPECT_FALSE(kv::hostlink::javalink_get_string(s));
  EXPECT_TRUE(s.empty());

  host.answer({0x01, 0x02, 0x03});
  kv::hostlink::javalink_begin_request();
  ASSERT_TRUE(kv::hostlink::KV_Javalink_Transmit());
  std::uint32_t l = 1;
  EXPECT_FALSE(kv::hostlink::javalink_get_long(l));
  EXPECT_EQ(l, 0u);
}

TEST_F(JavalinkCodec, LongStringsAreCutTo255Characters) {
  const std::string text(300, 'q');
  kv::hostlink::javalink_begin_request();
  EXPECT_TRUE(kv::hostlink::javalink_put_string(text));
  ASSERT_TRUE(kv::hostlink::KV_Javalink_Transmit());
  EXPECT_EQ(host.last_body(), counted(text.substr(0, 255)));
}

TEST_F(JavalinkCodec, FullBufferRefusesMoreValuesAndIsNeverSent) {
  kv::hostlink::javalink_begin_request();
  // Starts at 23 because the header takes the first bytes; 8167 puts bring the request to 8190
  // bytes, leaving room for 2.
  for (int i = 23; i < 8190; ++i) ASSERT_TRUE(kv::hostlink::javalink_put_byte(0x5A)) << i;
  EXPECT_FALSE(kv::hostlink::javalink_put_long(0x01020304));
  // One byte would still fit, but the refused long has closed the request: later puts fail too,
  // and so does the transmit, until the next javalink_begin_request.
  EXPECT_FALSE(kv::hostlink::javalink_put_byte(0));
  EXPECT_FALSE(kv::hostlink::javalink_put_word(0));
  EXPECT_FALSE(kv::hostlink::javalink_put_string("x"));
  EXPECT_FALSE(kv::hostlink::javalink_put_boolean(true));

  EXPECT_FALSE(kv::hostlink::KV_Javalink_Transmit());
  EXPECT_TRUE(log.contains("DUV:KV_Javalink_Transmit : IGNORED : Too much data"));
  EXPECT_TRUE(host.requests().empty());

  // A request that fills the buffer exactly is still too long to send.
  kv::hostlink::javalink_begin_request();
  // All 8169 puts succeed here, so the refusal comes from the transmit's own length check.
  for (int i = 23; i < 8192; ++i) ASSERT_TRUE(kv::hostlink::javalink_put_byte(0x5A)) << i;
  EXPECT_FALSE(kv::hostlink::KV_Javalink_Transmit());
  EXPECT_TRUE(host.requests().empty());
}

TEST_F(JavalinkCodec, HostThatDoesNotAnswerIsAFailedTransmit) {
  struct Case {
    const char* name;
    std::function<void(std::uint8_t*, const std::uint8_t*)> responder;
  };
  // A silent host leaves the reply buffer as it was, and an exception from the host must end as a
  // false return rather than escape from the transmit.
  const Case cases[] = {
      {"silent", [](std::uint8_t*, const std::uint8_t*) {}},
      {"throws", [](std::uint8_t*, const std::uint8_t*) { throw std::runtime_error("host gone"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shared.host.set_javalink_responder(c.responder);
    kv::hostlink::javalink_begin_request();
    EXPECT_FALSE(kv::hostlink::KV_Javalink_Transmit());
  }
  // With an empty callback set there is no exchange to call, and the transmit reports that as a
  // failure too.
  kv::install_host_callbacks({});
  kv::hostlink::javalink_begin_request();
  EXPECT_FALSE(kv::hostlink::KV_Javalink_Transmit());
}

}  // namespace
