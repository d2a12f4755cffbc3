// Images downloaded to the programmer in pieces of 228 bytes. A refused
// piece ends the download: the image would be incomplete, and only the
// last piece's status would tell otherwise.
#include <algorithm>

#include "kv/prog/link/sap_block_transfers.h"
#include "kv/time_base.h"
#include "sap_requests.h"

namespace kv::prog {

using namespace sap_requests;

namespace {

constexpr std::uint8_t kRefused = 0;

// What differs between the piece commands: the code, and the pause after each accepted piece,
// where 0 means none.
struct PieceRule {
  std::uint8_t code;
  std::uint32_t pause_ms;
};

// Gives the status of the last piece, or kRefused from the first one refused. An empty image sends
// nothing and also gives kRefused, the starting value.
std::uint8_t send_pieces(PieceRule rule, std::uint32_t base, std::span<const std::uint8_t> image) {
  std::uint8_t status = kRefused;
  for (std::size_t offset = 0; offset < image.size(); offset += kSapPieceBytes) {
    const std::span<const std::uint8_t> piece =
        image.subspan(offset, std::min(kSapPieceBytes, image.size() - offset));
    // Each piece carries its own target address: 500 bytes for 0x1000 go out as 228 at 0x1000, 228
    // at 0x10E4 and 44 at 0x11C8.
    CommandStream request = with_long(rule.code, base + static_cast<std::uint32_t>(offset));
    // The length is a single byte here, so the piece size must not grow beyond 255.
    request.add(sap::byte_param(static_cast<std::uint8_t>(piece.size()))).add(piece);
    send_control(request);
    status = sap::reply_first_byte();
    if (status == kRefused) return kRefused;
    if (rule.pause_ms != 0) sleep_ms(rule.pause_ms);
  }
  return status;
}

std::uint32_t size_of(std::span<const std::uint8_t> image) {
  return static_cast<std::uint32_t>(image.size());
}

}  // namespace

// The size is announced first, and pieces follow only if the programmer accepts it. An image below
// the minimum is refused without any exchange.
std::uint8_t sap_download_sized_image(std::span<const std::uint8_t> image) {
  if (image.size() < kSapSizedImageMinimum) return kRefused;
  send_control(with_long(0x08, size_of(image)));
  if (sap::reply_first_byte() == kRefused) return kRefused;
  return send_pieces({0x09, 0}, kSizedImageArea, image);
}

std::uint8_t sap_download_to_given_area(std::span<const std::uint8_t> image) {
  send_control(with_long(0x0C, size_of(image)));
  // The programmer picks the area: it is told the size and answers with the base address, where 0
  // counts as a refusal.
  const std::uint32_t base = sap::reply_long();
  if (base == 0) return kRefused;
  return send_pieces({0x0D, 0}, base, image);
}

// No size is announced for this area; the pieces start at once, with a pause of 1 ms after each.
std::uint8_t sap_download_fixed_area(std::span<const std::uint8_t> image) {
  return send_pieces({0x0F, 1}, kFixedImageArea, image);
}

std::uint8_t sap_download_to_address(std::uint32_t address, std::span<const std::uint8_t> image) {
  return send_pieces({0x10, 1}, address, image);
}

// Differs from sap_download_to_address in the command code and in having no pause.
std::uint8_t sap_download_at(std::uint32_t address, std::span<const std::uint8_t> image) {
  return send_pieces({0x21, 0}, address, image);
}

}  // namespace kv::prog
