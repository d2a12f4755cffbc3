// The image stored in the programmer, read out block by block, and its
// memory card's information.
#include <algorithm>

#include "kv/prog/link/sap_block_transfers.h"
#include "sap_requests.h"

namespace kv::prog {

using namespace sap_requests;

namespace {

constexpr std::uint8_t kReadStored = 0x28;
constexpr std::uint8_t kCardInfo = 0x2B;
// In the reply for address 0 the marker starts at byte 4; the block count is read from that same
// reply.
constexpr std::size_t kMarkerAt = 4;
constexpr std::size_t kCardTextBytes = 80;
// With the status byte and 80 text bytes ahead of it, the value starts at 81 and the word at 85,
// so 87 bytes fill every field.
constexpr std::size_t kCardValueAt = 1 + kCardTextBytes;
constexpr std::size_t kCardWordAt = kCardValueAt + 4;
// Block addresses are 32-bit: a count beyond them is no stored image.
constexpr std::uint32_t kMaxStoredBlocks = 0x800000;

// Sends the byte address, then the number of bytes wanted. The answer is picked up through the
// shared reply functions, so it must be copied out before the next command is sent.
bool read_stored_block(std::uint32_t address) {
  return send_query(std::move(with_long(kReadStored, address).add(sap::long_param(kStoredImageBlockBytes))));
}

bool marker_matches() {
  for (std::size_t i = 0; i < kStoredImageMarker.size(); ++i)
    if (sap::reply_byte(kMarkerAt + i) != static_cast<std::uint8_t>(kStoredImageMarker[i])) return false;
  // Matching bytes alone are not enough: the reply must also be long enough to have contained the
  // whole marker.
  return static_cast<std::size_t>(sap::reply_length()) >= kMarkerAt + kStoredImageMarker.size();
}

// A negative reply length counts as 0; cast directly to an unsigned type it would become a huge
// loop bound.
std::size_t reply_count() { return static_cast<std::size_t>(std::max(sap::reply_length(), 0)); }

}  // namespace

// The first read only supplies the count and the marker; the loop starts again at address 0, so
// that block is part of the image too. Bytes are appended to what the vector already holds, and
// those read before a failure stay in it. A count of 0 succeeds and adds nothing.
bool sap_read_stored_image(std::vector<std::uint8_t>& image) {
  read_stored_block(0);
  const std::uint32_t blocks = sap::reply_long();
  if (!marker_matches() || blocks > kMaxStoredBlocks) return false;
  for (std::uint32_t block = 0; block < blocks; ++block) {
    if (!read_stored_block(block * static_cast<std::uint32_t>(kStoredImageBlockBytes))) return false;
    const std::size_t count = reply_count();
    for (std::size_t i = 0; i < count; ++i) image.push_back(sap::reply_byte(i));
  }
  return true;
}

// The fields lie back to back after the status byte; one the reply does
// not reach reads as "unknown" or 0.
std::uint8_t sap_read_card_info(TCompactFlashInfo& info) {
  send_query(CommandStream(kCardInfo));
  info.status = sap::reply_first_byte();
  // Status 0 ends the call here, with the other fields left as the caller passed them.
  if (info.status == 0) return 0;
  const std::size_t came = reply_count();
  if (came > 1) {
    std::string text;
    // The text ends at 80 characters or where the reply ends: 31 bytes received give 30
    // characters.
    for (std::size_t i = 1; i < std::min(came, 1 + kCardTextBytes); ++i)
      text.push_back(static_cast<char>(sap::reply_byte(i)));
    info.identification.assign(text);
  } else {
    info.identification.assign("unknown");
  }
  // High byte first: 00 0F 42 40 is 1000000. A value received only in part counts as not reached.
  info.value_82 = came >= kCardValueAt + 4 ? std::uint32_t{sap::reply_byte(kCardValueAt)} << 24 |
                                                 std::uint32_t{sap::reply_byte(kCardValueAt + 1)} << 16 |
                                                 std::uint32_t{sap::reply_byte(kCardValueAt + 2)} << 8 |
                                                 sap::reply_byte(kCardValueAt + 3)
                                           : 0;
  info.value_86 =
      came >= kCardWordAt + 2
          ? static_cast<std::uint16_t>(sap::reply_byte(kCardWordAt) << 8 | sap::reply_byte(kCardWordAt + 1))
          : 0;
  return info.status;
}

}  // namespace kv::prog
