// The Ethernet link's helpers: dotted addresses, readable bytes, and this
// machine's address against what `hostname -I` lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "kv/prog/link/ethernet_helpers.h"

namespace kvtest {
namespace {

using kv::prog::ip_text_to_value;

TEST(EthernetHelpers, DottedAddressesReadAsNumbersWithBlanksAsZeros) {
  struct Case {
    const char* text;
    std::uint32_t value;
  };
  // Each part fills one byte with the first part on top: 192, 168, 1 and 5 become C0, A8, 01 and
  // 05. Blanks pad like zeros, and leading zeros do not make a part octal.
  const Case cases[] = {
      {"10.0.0.1", 0x0A000001},
      {"10. 0. 0. 1", 0x0A000001},
      {"192.168.  1.  5", 0xC0A80105},
      {"255.255.255.255", 0xFFFFFFFF},
      {"0.0.0.0", 0},
      {"001.002.003.004", 0x01020304},
  };
  for (const Case& c : cases) {
    // No row expects 7, so a call that returned true without storing a number would fail the next
    // check.
    std::uint32_t value = 7;
    EXPECT_TRUE(ip_text_to_value(value, c.text)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // The rows cover no text, too few and too many parts, a letter, 256 as one more than a byte
  // holds, an empty part, a sign, and text after the last part.
  for (const char* bad :
       {"", "10.0.0", "10.0.0.1.2", "10.0.x.1", "10.0.0.256", "10..0.1", "-1.0.0.1", "10.0.0.1 x"}) {
    std::uint32_t value = 7;
    EXPECT_THROW(ip_text_to_value(value, bad), std::invalid_argument) << bad;
    EXPECT_EQ(value, 7u) << bad << ": left as it was";
  }
}

TEST(EthernetHelpers, BytesOutsideThePrintableRangeShowAsHex) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* text;
  };
  // The plain range runs from 0x20 to 0x7F, both included, so 0x7F stays one raw byte while 0x1F
  // and 0x80 turn into hex.
  const Case cases[] = {
      {{0x41, 0x0D, 0xFF}, "A[0D][FF]"},
      {{0x1F, 0x20, 0x7E, 0x7F, 0x80}, "[1F] ~\x7F[80]"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // The old text must be replaced, not added to; the row without bytes shows that even then it
    // is cleared.
    std::string text = "old";
    kv::prog::printable_bytes_text(text, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(text, c.text);
  }
}

std::vector<std::string> hostname_addresses() {
  std::vector<std::string> addresses;
  FILE* pipe = ::popen("hostname -I 2>/dev/null", "r");
  if (pipe == nullptr) return addresses;
  char line[1024] = {};
  // The result is kept first so that the pipe is closed whether or not a line came.
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  if (!read) return addresses;
  std::istringstream words(line);
  // Only words with a dot are kept, which drops IPv6 addresses.
  for (std::string word; words >> word;)
    if (word.find('.') != std::string::npos) addresses.push_back(word);
  return addresses;
}

TEST(EthernetHelpers, TheLocalAddressIsOneOfThisMachines) {
  const std::vector<std::string> expected = hostname_addresses();
  kv::ShortStr255 text;
  kv::prog::get_local_ip_address(text);
  if (expected.empty()) {
    EXPECT_EQ(text.str(), "127.0.0.1");
    return;
  }
  // A machine may have several addresses, so a match with any listed one is enough.
  EXPECT_NE(std::find(expected.begin(), expected.end(), text.str()), expected.end()) << text.str();
}

}  // namespace
}  // namespace kvtest
