// The programmer commands that move more than one packet holds or need more
// than one exchange: block writes read back, images downloaded in pieces of
// 228 bytes, the image stored in the programmer read out, its memory card's
// information, the link test and the wait for the programmer to go idle.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kv/packed.h"
#include "kv/short_str.h"

namespace kv::prog {

inline constexpr std::size_t kSapPieceBytes = 240 - 12;
inline constexpr std::uint32_t kSizedImageArea = 0xF0002100;
inline constexpr std::uint32_t kFixedImageArea = 0xF0004000;
inline constexpr std::size_t kSapSizedImageMinimum = 240;
inline constexpr std::size_t kStoredImageBlockBytes = 512;
// The text the programmer's firmware writes after the block count of a stored programming image.
inline constexpr std::string_view kStoredImageMarker = "KVPROGIMAGE 1.0 ";
static_assert(kStoredImageMarker.size() == 16);

// The programmer's memory card as it reports it.
struct KV_PACKED TCompactFlashInfo {
  std::uint8_t status;  // nonzero when the card answered
  PackedShortStr<80> identification;
  std::uint32_t value_82;
  std::uint16_t value_86;
};
KV_CHECK_RECORD(TCompactFlashInfo, 88);
KV_CHECK_OFFSET(TCompactFlashInfo, identification, 1);
KV_CHECK_OFFSET(TCompactFlashInfo, value_82, 82);
KV_CHECK_OFFSET(TCompactFlashInfo, value_86, 86);

// Written (":" wants both reply bytes 0, "4" only the first), then read back
// with ";"; `verify` compares what came back. `reply` (when given) gets the
// write's reply bytes, as many as it holds.
bool sap_write_block_strict(std::uint32_t address, std::span<const std::uint8_t> data,
                            std::span<std::uint8_t> reply, bool verify);
bool sap_write_block(std::uint32_t address, std::span<const std::uint8_t> data, std::span<std::uint8_t> reply,
                     bool verify);
// Type 2 code 0x07 in pieces; false at the first piece answered 0.
bool sap_program_pieces(std::uint32_t address, std::span<const std::uint8_t> data);

// Each download stops at the first piece answered 0 and gives that 0; else
// the status of the last piece.
std::uint8_t sap_download_sized_image(std::span<const std::uint8_t> image);
std::uint8_t sap_download_to_given_area(std::span<const std::uint8_t> image);
std::uint8_t sap_download_fixed_area(std::span<const std::uint8_t> image);
std::uint8_t sap_download_to_address(std::uint32_t address, std::span<const std::uint8_t> image);
std::uint8_t sap_download_at(std::uint32_t address, std::span<const std::uint8_t> image);

// Appends the stored image's blocks when block 0 carries the marker.
bool sap_read_stored_image(std::vector<std::uint8_t>& image);
std::uint8_t sap_read_card_info(TCompactFlashInfo& info);
void sap_link_test();
// 0 when the programmer went idle, 10 when it stopped answering or stayed busy.
std::int32_t sap_start_and_wait();
// Polls every 100 ms until the busy status is `wanted`: that status, or
// nothing when a poll went unanswered or 10 minutes passed.
std::optional<std::uint8_t> sap_wait_until_status(std::uint8_t wanted);
std::uint8_t sap_busy_status();

}  // namespace kv::prog
