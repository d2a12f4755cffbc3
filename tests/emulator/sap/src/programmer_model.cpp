// The command table of the emulated programmer. Packet type 1 carries the
// queries, packet type 2 the control commands; one command byte can mean
// different things under the two.
#include "kvemu/sap/programmer_model.h"

#include <algorithm>
#include <cstdio>

#include "wire.h"

namespace kvemu::sap {
namespace {

using Reply = std::optional<std::vector<std::uint8_t>>;

constexpr std::uint8_t kQuery = 1;
constexpr std::uint8_t kControl = 2;
constexpr std::uint8_t kOk = 1;
constexpr std::uint8_t kRefused = 0;

std::vector<std::uint8_t> text_reply(const std::string& text) { return {text.begin(), text.end()}; }
std::vector<std::uint8_t> status_reply(std::uint8_t status) { return {status}; }

std::vector<std::uint8_t> long_reply(std::uint32_t value) {
  std::vector<std::uint8_t> out;
  put_be32(out, value);
  return out;
}

}  // namespace

// silent_left_ is read from config_ because the parameter has already been moved from, so config_
// must stay declared ahead of it in the class. Flash starts out as 0xFF throughout, the same value
// an erase leaves.
ProgrammerModel::ProgrammerModel(ProgrammerConfig config)
    : config_(std::move(config)), flash_(kFlashSize, 0xFF), silent_left_(config_.silent_requests_at_start) {}

std::string ProgrammerModel::device_info_text() const {
  std::lock_guard lock(mutex_);
  return compose_device_info();
}

// Takes no lock itself; device_info_text and query 0x20 both reach it with mutex_ already held.
std::string ProgrammerModel::compose_device_info() const {
  // Six two-digit pairs, five colons and the terminator: 12 + 5 + 1 = 18.
  char mac[18];
  std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", config_.mac[0], config_.mac[1],
                config_.mac[2], config_.mac[3], config_.mac[4], config_.mac[5]);
  return "Kelvane," + std::to_string(config_.device_type) + "," + config_.device_name +
         ",Halberd,1,0,Production," + "Standard,Rev. C," + mac + "," +
         std::to_string(config_.duration_10_seconds) + "," + std::to_string(config_.duration_11_seconds) +
         ",EMU00042," + config_.architecture + ",Ready";
}

void ProgrammerModel::set_request_hook(RequestHook hook) {
  std::lock_guard lock(mutex_);
  request_hook_ = std::move(hook);
}

// Offers a request to ever more general responders: a handler attached for the packet type, the
// firmware, the command set, then the built-in tables. An Answer with heard false means the
// programmer showed no sign of life; heard true without a reply means the request arrived but
// yields no data.
ProgrammerModel::Answer ProgrammerModel::handle(std::uint8_t packet_type,
                                                std::span<const std::uint8_t> command) {
  RequestHook hook;
  int number = 0;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the silence checks, so requests() also lists requests that get no answer.
    // The number given to the hook counts from 1 and starts again after clear_requests.
    requests_.push_back({packet_type, {command.begin(), command.end()}});
    hook = request_hook_;
    number = static_cast<int>(requests_.size());
  }
  // A copy of the hook runs with mutex_ released, so it may call the model's locking methods or
  // replace itself. The lock is taken again afterwards, so a change the hook makes, such as
  // set_config, already applies to this request.
  if (hook) hook(number);
  std::lock_guard lock(mutex_);
  if (gone_) return {false, std::nullopt};
  // Counts down once per request: with 2 left, two requests go unheard and the third is answered.
  if (silent_left_ > 0) {
    --silent_left_;
    return {false, std::nullopt};
  }
  // An attached handler takes over its packet type entirely. It sees the command byte too, even an
  // empty command, and nothing falls through to the tables below when it has no reply.
  if (const auto handler = handlers_.find(packet_type); handler != handlers_.end())
    return {true, handler->second->handle(packet_type, command)};
  if (command.empty()) return {true, status_reply(kRefused)};
  const std::uint8_t code = command[0];
  const std::span<const std::uint8_t> params = command.subspan(1);
  if (firmware_)
    if (auto answer = firmware_->answer(packet_type, code, params)) return {true, *answer};
  if (auto answer = command_set_.answer(packet_type, code, params, flash_)) return {true, *answer};
  if (packet_type == kQuery) return {true, answer_query(code, params)};
  if (packet_type == kControl) return {true, answer_control(code, params)};
  return {true, status_reply(kRefused)};
}

// Runs under the lock held by handle. An unknown command gets the one-byte refusal, not silence.
Reply ProgrammerModel::answer_query(std::uint8_t command, std::span<const std::uint8_t> params) {
  switch (command) {
    case 0x0B:
      return text_reply(config_.identification);
    case 0x1D:
      return text_reply(config_.firmware_version);
    case 0x1F:
      return text_reply(config_.fpga_version);
    case 0x24:
      return text_reply(config_.fpga_update_version);
    case 0x10:
      return long_reply(config_.duration_10_seconds);
    case 0x11:
      return long_reply(config_.duration_11_seconds);
    case 0x1E:
      return text_reply(config_.architecture);
    case 0x2F:
      return text_reply(config_.image_name);
    case 0x0A:
      return std::vector<std::uint8_t>(config_.mac.begin(), config_.mac.end());
    case 0x18:
      return status_reply(config_.status_byte);
    case 0x20:
      return text_reply(compose_device_info());
    case 0x30:
      return status_reply(kOk);
    case '7': {
      std::vector<std::uint8_t> out;
      for (std::uint32_t word : config_.words) put_be32(out, word);
      // The min lets the resize only shorten the reply, never pad it. With two or more words and a
      // limit of 6, the reply ends after the first two bytes of the second word.
      out.resize(std::min(out.size(), config_.words_reply_bytes));
      return out;
    }
    // Takes an index byte and a four-byte value, hence at least 5 bytes. The word is changed
    // inside config_, so query '7' reads it back and a later set_config overwrites it.
    case '>': {
      if (params.size() < 5 || params[0] >= config_.words.size()) return status_reply(kRefused);
      config_.words[params[0]] = be32_at(params, 1);
      return status_reply(kOk);
    }
    case ';':
    case '3': {
      const std::uint32_t address = be32_at(params, 0);
      const std::uint16_t length = be16_at(params, 4);
      std::vector<std::uint8_t> out(length);
      for (std::size_t i = 0; i < length; ++i) {
        // Reads outside flash are not refused: each such byte is the low byte of its offset from
        // kFlashBase. Starting one below the base, the offset wraps to the largest 64-bit value
        // and gives 0xFF, and the next byte is flash_[0].
        const std::uint64_t at = std::uint64_t{address} + i - kFlashBase;
        out[i] = at < flash_.size() ? flash_[at] : static_cast<std::uint8_t>(at);
      }
      return out;
    }
    case '<':
    case '=':
      return status_reply(kOk);
    default:
      return status_reply(kRefused);
  }
}

Reply ProgrammerModel::answer_control(std::uint8_t command, std::span<const std::uint8_t> params) {
  switch (command) {
    // The reset itself is still heard, though it has no reply; silence begins with the next
    // request. A negative setting makes the programmer stay away, which set_config does not undo.
    // Flash contents survive.
    case 0x03:
      ++resets_;
      if (firmware_) firmware_->restarted();
      if (config_.silent_requests_after_reset < 0)
        gone_ = true;
      else
        silent_left_ = config_.silent_requests_after_reset;
      return std::nullopt;
    case 0x1D:
      if (params.size() < 2) return status_reply(kRefused);
      // Joins the low 5 bits of the first byte and 7 bits of the second into a 12-bit value: 0x05,
      // 0x02 gives 5 | 64 = 69, and the largest is 4095.
      shift_speed_ = static_cast<std::uint16_t>((params[0] & 0x1F) | (params[1] & 0x7F) << 5);
      return status_reply(kOk);
    case 0x07: {
      const std::uint32_t address = be32_at(params, 0);
      const std::uint16_t count = be16_at(params, 4);
      // The data must be exactly as long as the count says, after four address bytes and two count
      // bytes.
      if (params.size() != 6u + count) return status_reply(kRefused);
      const std::uint64_t at = std::uint64_t{address} - kFlashBase;
      // The address needs its own test because the offset wraps below the base: one below it with
      // a count of 1, at + count comes to 0 and would pass the size test.
      if (address < kFlashBase || at + count > flash_.size()) return status_reply(kRefused);
      // Plain overwrite: bits can go from 0 to 1 without an erase first.
      std::copy(params.begin() + 6, params.end(), flash_.begin() + static_cast<std::ptrdiff_t>(at));
      return status_reply(kOk);
    }
    case 0x05: {
      if (params.empty()) return status_reply(kRefused);
      const std::size_t start = std::size_t{params[0]} * kEraseBlockSize;
      // The whole block must fit, so a partial block at the end of flash would be refused, not
      // erased in part.
      if (start + kEraseBlockSize > flash_.size()) return status_reply(kRefused);
      std::fill_n(flash_.begin() + static_cast<std::ptrdiff_t>(start), kEraseBlockSize, 0xFF);
      return status_reply(kOk);
    }
    case 0x20:
      return text_reply(config_.fpga_status);
    case 0x1F:
      return status_reply(kOk);
    case 0x28: {
      const std::uint32_t address = be32_at(params, 0);
      const std::uint32_t length = be32_at(params, 4);
      const std::uint64_t at = std::uint64_t{address} - kFlashBase;
      // A bad range answers with a four-byte zero instead of the refusal status, so the reply
      // length stays the same as for a real CRC.
      if (address < kFlashBase || at + length > flash_.size()) return long_reply(0);
      return long_reply(region_crc32(std::span(flash_).subspan(at, length)));
    }
    case 0x29: {
      std::vector<std::uint8_t> out;
      put_be32(out, config_.manufacturing_second);
      put_be32(out, config_.manufacturing_first);
      return out;
    }
    default:
      return status_reply(kRefused);
  }
}

std::vector<ReceivedRequest> ProgrammerModel::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ProgrammerModel::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// Clamps instead of failing: a length running past the end is cut short, and a start beyond the
// end gives an empty result.
std::vector<std::uint8_t> ProgrammerModel::flash(std::uint32_t address, std::size_t length) const {
  std::lock_guard lock(mutex_);
  const std::size_t at = std::min<std::size_t>(address - kFlashBase, flash_.size());
  const std::size_t count = std::min(length, flash_.size() - at);
  return {flash_.begin() + static_cast<std::ptrdiff_t>(at),
          flash_.begin() + static_cast<std::ptrdiff_t>(at + count)};
}

std::uint16_t ProgrammerModel::shift_speed() const {
  std::lock_guard lock(mutex_);
  return shift_speed_;
}

int ProgrammerModel::resets() const {
  std::lock_guard lock(mutex_);
  return resets_;
}

// Starts the initial silence afresh, but leaves flash, the reset count and the recorded requests
// alone.
void ProgrammerModel::set_config(const ProgrammerConfig& config) {
  std::lock_guard lock(mutex_);
  config_ = config;
  silent_left_ = config.silent_requests_at_start;
}

// A null pointer detaches the firmware, since both uses test for it.
void ProgrammerModel::attach_firmware(std::shared_ptr<ProgrammerFirmware> firmware) {
  std::lock_guard lock(mutex_);
  firmware_ = std::move(firmware);
}

void ProgrammerModel::attach(std::uint8_t packet_type, std::shared_ptr<PacketTypeHandler> handler) {
  std::lock_guard lock(mutex_);
  handlers_[packet_type] = std::move(handler);
}

}  // namespace kvemu::sap
