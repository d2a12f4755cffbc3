/*
 * Plays the driver's side of a port card for tests that run on the fake Windows. Plugging the card
 * installs a handler for one device path, and each request sent there is answered from the card's
 * memory pages and outcome flags as they stand at that moment. The mapping and low-memory requests
 * answer with addresses, so the code under test then reads and writes the card's pages directly.
 */
#include "fake_kvdrv_card.h"

namespace kvtest {
namespace {

// Stores the lowest byte first: 0x12345678 at offset 4 puts 78 56 34 12 into bytes 4 to 7. The
// vector must already reach offset + 4.
void put_word(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

FakeKvdrvCard::FakeKvdrvCard() {
  for (std::uint32_t n = 1; n <= 4; ++n) registers.set_word((n - 1) * 4096, 0xC0DE0000 + n);
  low_memory.set_half_word(0x408, 0x378);
  low_memory.set_half_word(0x40A, 0x278);
  low_memory.set_half_word(0x40C, 0x3BC);
}

void FakeKvdrvCard::plug(FakeWindowsApi& api, const std::string& path) {
  // The handler keeps a pointer to this card, so the card must outlive any request to the path.
  // Outcome flags changed after plugging still count for the next request.
  api.devices[path] = [this](std::uint32_t code, const std::vector<std::uint8_t>&) { return answer(code); };
  registers.make_readable_in(api);
  // Unlike the other flags, this one is looked at just here; setting it later does not make the
  // page readable.
  if (low_memory_readable) low_memory.make_readable_in(api);
}

FakeWindowsApi::Reply FakeKvdrvCard::answer(std::uint32_t code) {
  switch (code) {
    case kSelectLpt:
      return {true, std::vector<std::uint8_t>(64)};
    case kMapRegions: {
      if (!map_ok) return {false, {}};
      std::vector<std::uint8_t> reply(48);
      // Region n goes to byte 4 * n and the first word stays zero. A reply cut to 16 bytes
      // therefore loses region 4, which sits in bytes 16 to 19.
      for (int n = 1; n <= 4; ++n) put_word(reply, 4 * static_cast<std::size_t>(n), region(n));
      reply.resize(map_reply_size);
      return {true, reply};
    }
    case kReadLowMemory: {
      std::vector<std::uint8_t> reply(4);
      put_word(reply, 0, low_memory.address());
      return {low_memory_ok, reply};
    }
    case kControl:
      return {control_ok, std::vector<std::uint8_t>(4)};
    default:
      return {false, {}};
  }
}

std::vector<std::uint32_t> input_words(const FakeWindowsApi::Request& request) {
  std::vector<std::uint32_t> words;
  // Up to three trailing bytes that do not fill a word are dropped. The top byte is widened to
  // unsigned before its shift, since shifting a promoted int by 24 could reach the sign bit.
  for (std::size_t i = 0; i + 4 <= request.input.size(); i += 4)
    words.push_back(request.input[i] | (request.input[i + 1] << 8) | (request.input[i + 2] << 16) |
                    (std::uint32_t{request.input[i + 3]} << 24));
  return words;
}

}  // namespace kvtest
