// The programmer's commands beyond identification, device words, memory and
// firmware blocks: settings and texts, the memory card with its stored
// programming image, image downloads in pieces, the link echo and the busy
// state after a start. Each command's parameters are checked against the
// command table's encodings: a request of the wrong shape is refused (0).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvemu::sap {

struct CommandSetConfig {
  // Texts of the queries answered with a text, by command byte (type 1).
  std::map<std::uint8_t, std::string> texts = {{0x06, "text 06"}, {0x08, "text 08"}, {0x09, "text 09"},
                                               {0x16, "text 16"}, {0x1A, "text 1A"}, {0x21, "text 21"},
                                               {0x22, "text 22"}, {0x23, "text 23"}};
  std::uint8_t check_status = 0;      // type 1 0x1C
  std::uint8_t long_status = 0x5A;    // type 1 0x2A
  std::uint32_t card_bytes = 0x0C00;  // type 1 0x2C
  std::uint32_t card_last = 0x0BFF;   // type 1 0x2D
  std::uint8_t card_status = 1;       // type 1 0x2B
  std::string card_text = "EMU CARD 512M";
  std::uint32_t card_value = 0x00100000;
  std::uint16_t card_word = 0x0200;
  std::uint8_t write_second_byte = 0;          // reply byte 1 of the block writes
  std::uint32_t given_area_base = 0x20000000;  // type 2 0x0C
  int busy_polls = 3;                          // busy answers of 0x26 after a start
  std::uint32_t lookup_key = 0x42;             // type 2 0x2B answers this key
  std::uint8_t lookup_byte = 0x07;
  std::uint32_t lookup_value = 0xCAFEF00D;
  // A download piece to this address is refused.
  std::optional<std::uint32_t> refuse_piece_at;
  // The link echo answers this byte wrong (from 0), in every pass.
  std::optional<std::size_t> echo_fault_at;
};

struct DownloadPiece {
  std::uint8_t code;
  std::uint32_t address;
  std::vector<std::uint8_t> bytes;
};

class ProgrammerCommandSet {
 public:
  explicit ProgrammerCommandSet(CommandSetConfig config = {}) : config_(std::move(config)) {}

  using Reply = std::optional<std::vector<std::uint8_t>>;
  // The answer when `code` is one of these commands; `flash` is the memory
  // that the block writes change.
  std::optional<Reply> answer(std::uint8_t packet_type, std::uint8_t code,
                              std::span<const std::uint8_t> params, std::vector<std::uint8_t>& flash);

  void set_config(const CommandSetConfig& config);
  // The memory card's store as the firmware keeps a programming image: the
  // count of 512-byte blocks, the marker, the image. Bytes past it read FF.
  void store_image(std::span<const std::uint8_t> image, const std::string& marker);
  std::vector<DownloadPiece> pieces() const;
  std::uint32_t announced_size() const;
  int link_echoes() const;

  static constexpr std::size_t kStoreBlock = 512;

 private:
  Reply answer_query(std::uint8_t code, std::span<const std::uint8_t> params,
                     std::vector<std::uint8_t>& flash, bool& known);
  Reply answer_control(std::uint8_t code, std::span<const std::uint8_t> params, bool& known);
  Reply take_piece(std::uint8_t code, std::span<const std::uint8_t> params);

  mutable std::mutex mutex_;
  CommandSetConfig config_;
  std::vector<std::uint8_t> store_;
  std::vector<DownloadPiece> pieces_;
  std::uint32_t announced_size_ = 0;
  int busy_left_ = 0;
  int echoes_ = 0;
};

}  // namespace kvemu::sap
