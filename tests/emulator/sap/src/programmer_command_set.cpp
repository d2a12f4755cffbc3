// The rest of the programmer's command table, decoded from the table's
// parameter encodings: a 32-bit value is 4 bytes high first, a text a length
// byte and its characters, a terminated text one more 0 that the length
// counts, a download piece its address, a length byte and the bytes.
#include "kvemu/sap/programmer_command_set.h"

#include <algorithm>
#include <cstdio>

#include "wire.h"

namespace kvemu::sap {
namespace {

// Answers query and control commands from a table, mostly by checking the form of the parameters
// and returning 1 or 0, otherwise with values from the configuration. answer() holds the lock and
// picks the table by packet type. The tables keep a little state between commands: the announced
// size, the download pieces, the echo count and the busy count, some of which the accessors hand
// to the test. Queries can also read the stored image and write into the flash that the caller
// passes in.
constexpr std::uint8_t kQuery = 1;
constexpr std::uint8_t kControl = 2;
constexpr std::size_t kMaxPiece = 228;
const std::vector<std::uint8_t> kAccepted{1};
const std::vector<std::uint8_t> kRefused{0};

bool is_long(std::span<const std::uint8_t> p) { return p.size() == 4; }
bool is_byte(std::span<const std::uint8_t> p) { return p.size() == 1; }
bool is_flag(std::span<const std::uint8_t> p) { return p.size() == 1 && p[0] <= 1; }
// The first byte must count exactly what follows it: 3 'a' 'b' 'c' passes, and so does a lone 0.
bool is_text(std::span<const std::uint8_t> p) { return !p.empty() && p[0] == p.size() - 1; }
// The count includes the closing 0, so the shortest one is 1 0, and "ab" is 3 'a' 'b' 0.
bool is_terminated_text(std::span<const std::uint8_t> p) {
  return p.size() >= 2 && is_text(p) && p.back() == 0;
}

std::vector<std::uint8_t> accepted_if(bool well_formed) { return well_formed ? kAccepted : kRefused; }
std::vector<std::uint8_t> text_reply(const std::string& text) { return {text.begin(), text.end()}; }
std::vector<std::uint8_t> long_reply(std::uint32_t value) {
  std::vector<std::uint8_t> out;
  put_be32(out, value);
  return out;
}

}  // namespace

// Two kinds of empty result must stay apart. An empty outer optional means the command is not in
// this table; an empty Reply inside it means the command is known and gets no answer, as with
// control 0x1E.
std::optional<ProgrammerCommandSet::Reply> ProgrammerCommandSet::answer(std::uint8_t packet_type,
                                                                        std::uint8_t code,
                                                                        std::span<const std::uint8_t> params,
                                                                        std::vector<std::uint8_t>& flash) {
  std::lock_guard lock(mutex_);
  bool known = true;
  Reply reply;
  if (packet_type == kQuery)
    reply = answer_query(code, params, flash, known);
  else if (packet_type == kControl)
    reply = answer_control(code, params, known);
  else
    known = false;
  if (!known) return std::nullopt;
  return reply;
}

ProgrammerCommandSet::Reply ProgrammerCommandSet::answer_query(std::uint8_t code,
                                                               std::span<const std::uint8_t> params,
                                                               std::vector<std::uint8_t>& flash,
                                                               bool& known) {
  // Configured texts come first, so a text set for a code hides the case for it below.
  if (const auto text = config_.texts.find(code); text != config_.texts.end())
    return params.empty() ? text_reply(text->second) : kRefused;
  switch (code) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case '5':
    case '8':
    case '9':
      return accepted_if(is_long(params));
    case 0x05:
      return accepted_if(params.size() == 8);
    case 0x15:
    case 0x19:
      return accepted_if(is_text(params));
    case 0x29:
      return accepted_if(is_terminated_text(params));
    case 0x17:
    case 0x1B:
      return accepted_if(is_flag(params));
    case 0x1C:
      return std::vector<std::uint8_t>{config_.check_status};
    case 0x25:
    case 0x26:
      return accepted_if(params.empty());
    case 0x2A:
      return std::vector<std::uint8_t>{config_.long_status};
    case 0x2C:
      return long_reply(config_.card_bytes);
    case 0x2D:
      return long_reply(config_.card_last);
    case 0x31:
      if (!is_byte(params)) return kRefused;
      // The complement of the byte: 0x0F comes back as 0xF0.
      return std::vector<std::uint8_t>{static_cast<std::uint8_t>(~params[0])};
    case 0x2B: {
      std::vector<std::uint8_t> out{config_.card_status};
      std::string text = config_.card_text;
      // Padded with spaces or cut to 80, so the reply has a fixed 87 bytes: 1 + 80 + 4 + 2.
      text.resize(80, ' ');
      out.insert(out.end(), text.begin(), text.end());
      put_be32(out, config_.card_value);
      put_be16(out, config_.card_word);
      return out;
    }
    case 0x28: {
      if (params.size() != 8) return kRefused;
      const std::uint32_t address = be32_at(params, 0);
      const std::uint32_t length = be32_at(params, 4);
      // At most 4096 bytes per request, and 0xFF wherever the store has ended. With 10 stored
      // bytes, address 8 and length 4 give two stored bytes and two 0xFF.
      std::vector<std::uint8_t> out(std::min<std::uint32_t>(length, 4096), 0xFF);
      for (std::size_t i = 0; i < out.size(); ++i)
        if (std::uint64_t{address} + i < store_.size()) out[i] = store_[address + i];
      return out;
    }
    case '4':
    case ':': {
      const std::uint32_t address = be32_at(params, 0);
      const std::uint16_t length = be16_at(params, 4);
      // The parameters must be address, 16-bit length and exactly that many bytes, and the range
      // must lie inside the flash. Here a first byte of 0 means success and 1 failure, the reverse
      // of kAccepted and kRefused.
      if (params.size() != 6u + length || std::uint64_t{address} + length > flash.size())
        return std::vector<std::uint8_t>{1, 1};
      std::copy(params.begin() + 6, params.end(), flash.begin() + address);
      return std::vector<std::uint8_t>{0, config_.write_second_byte};
    }
    default:
      known = false;
      return std::nullopt;
  }
}

ProgrammerCommandSet::Reply ProgrammerCommandSet::answer_control(std::uint8_t code,
                                                                 std::span<const std::uint8_t> params,
                                                                 bool& known) {
  switch (code) {
    case 0x08:
      if (!is_long(params)) return kRefused;
      announced_size_ = be32_at(params, 0);
      return kAccepted;
    // Also records the size as 0x08 does, but answers with an address, so a malformed request gets
    // 0 as four bytes and not kRefused.
    case 0x0C:
      if (!is_long(params)) return long_reply(0);
      announced_size_ = be32_at(params, 0);
      return long_reply(config_.given_area_base);
    case 0x09:
    case 0x0D:
    case 0x0F:
    case 0x10:
    case 0x21:
      return take_piece(code, params);
    case 0x12:
      return accepted_if(params.empty());
    case 0x13:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1A:
      return params.empty() ? std::vector<std::uint8_t>{code} : kRefused;
    case 0x14: {
      if (!is_byte(params)) return kRefused;
      char text[16];
      std::snprintf(text, sizeof text, "text 14 %02X", params[0]);
      return text_reply(text);
    }
    case 0x1B: {
      ++echoes_;
      std::vector<std::uint8_t> echo(params.begin(), params.end());
      // The fault inverts one byte of the echo, 0x55 to 0xAA. A position past the end of a short
      // echo changes nothing.
      if (config_.echo_fault_at && *config_.echo_fault_at < echo.size()) echo[*config_.echo_fault_at] ^= 0xFF;
      return echo;
    }
    case 0x1C:
      if (!is_byte(params)) return kRefused;
      return std::vector<std::uint8_t>{static_cast<std::uint8_t>(params[0] + 1)};
    case 0x1E:
      // Leaves `known` true, so the caller sees a command that stays unanswered and not an unknown
      // one.
      return std::nullopt;
    case 0x23:
    case 0x24:
      if (params.size() != 2 || params[0] > 1) return kRefused;
      // A first byte of 1 flips the top bit of the second: 1 0x12 gives 0x92, 0 0x12 gives 0x12.
      return std::vector<std::uint8_t>{static_cast<std::uint8_t>(params[1] ^ (params[0] ? 0x80 : 0))};
    case 0x25:
      // Sets up the polls of 0x26. With busy_polls at 2 the next two polls answer 1 and the third
      // 0, which there means finished.
      busy_left_ = config_.busy_polls;
      return kAccepted;
    case 0x26:
      if (busy_left_ > 0) {
        --busy_left_;
        return kAccepted;
      }
      return kRefused;
    case 0x2A: {
      if (!is_long(params)) return kRefused;
      std::vector<std::uint8_t> out;
      // Only the low 16 bits count: 0x00000001 gives 0xA5A4.
      put_be16(out, static_cast<std::uint16_t>(be32_at(params, 0) ^ 0xA5A5));
      return out;
    }
    case 0x2B: {
      // A malformed key and an unknown key give the same single 0xFE. A match gives 38 bytes:
      // 0xFF, the byte, the 32-bit value and 0xC0 to 0xDF.
      if (!is_long(params) || be32_at(params, 0) != config_.lookup_key)
        return std::vector<std::uint8_t>{0xFE};
      std::vector<std::uint8_t> out{0xFF, config_.lookup_byte};
      put_be32(out, config_.lookup_value);
      for (std::uint8_t i = 0; i < 32; ++i) out.push_back(static_cast<std::uint8_t>(0xC0 + i));
      return out;
    }
    case 0x69:
      return text_reply("  " + std::string(params.begin(), params.end()) + " ok  ");
    case 0x6A:
      return accepted_if(is_terminated_text(params));
    case 0x6B:
      return accepted_if(is_byte(params));
    default:
      known = false;
      return std::nullopt;
  }
}

ProgrammerCommandSet::Reply ProgrammerCommandSet::take_piece(std::uint8_t code,
                                                             std::span<const std::uint8_t> params) {
  // The size test must come first, since params[4] is the length byte. A piece of 3 bytes has 8
  // parameter bytes; one of 0 bytes is accepted too.
  if (params.size() < 5 || params[4] > kMaxPiece || params.size() != 5u + params[4]) return kRefused;
  const std::uint32_t address = be32_at(params, 0);
  if (config_.refuse_piece_at == address) return kRefused;
  // Pieces are kept in order of arrival with the command that brought them, and go neither to the
  // store nor to the flash. Refused ones are not kept.
  pieces_.push_back({code, address, {params.begin() + 5, params.end()}});
  return kAccepted;
}

// Recorded pieces, counts and a running busy phase carry on; a new busy_polls takes effect at the
// next 0x25.
void ProgrammerCommandSet::set_config(const CommandSetConfig& config) {
  std::lock_guard lock(mutex_);
  config_ = config;
}

void ProgrammerCommandSet::store_image(std::span<const std::uint8_t> image, const std::string& marker) {
  std::lock_guard lock(mutex_);
  const std::size_t header = 4 + marker.size();
  // Rounded up, with the header counted in. With a 4-character marker an image of kStoreBlock - 8
  // bytes makes 1 block, and one byte more makes 2. The store itself is not padded; query 0x28
  // supplies 0xFF past its end.
  const std::size_t blocks = (header + image.size() + kStoreBlock - 1) / kStoreBlock;
  store_.clear();
  put_be32(store_, static_cast<std::uint32_t>(blocks));
  store_.insert(store_.end(), marker.begin(), marker.end());
  store_.insert(store_.end(), image.begin(), image.end());
}

std::vector<DownloadPiece> ProgrammerCommandSet::pieces() const {
  std::lock_guard lock(mutex_);
  return pieces_;
}

std::uint32_t ProgrammerCommandSet::announced_size() const {
  std::lock_guard lock(mutex_);
  return announced_size_;
}

int ProgrammerCommandSet::link_echoes() const {
  std::lock_guard lock(mutex_);
  return echoes_;
}

}  // namespace kvemu::sap
