// Device words, device data and memory reads, and the device mode.
#include <algorithm>

#include "kv/sap/sap_commands.h"
#include "kv/sap/sapinterface.h"

namespace kv::sap {

namespace {

constexpr std::uint8_t kReadWords = '7';
constexpr std::uint8_t kWriteWord = '>';
constexpr std::uint8_t kReadData = ';';
constexpr std::uint8_t kReadMemory = '3';
constexpr std::uint8_t kEnterMode = '<';
constexpr std::uint8_t kLeaveMode = '=';

// True means that a reply came, not that it had the full length. Only the bytes received are
// copied, up to the buffer's size, and the rest of the buffer keeps its old content.
bool read_reply_into(std::uint8_t command_byte, std::uint32_t address, std::uint16_t length,
                     std::span<std::uint8_t> buffer) {
  CommandStream request(command_byte);
  request.add(long_param(address)).add(word_param(length));
  if (!send_sap_command(request, kSapPacketQuery)) return false;
  // The length is signed; without the lower bound of 0 a negative one would become a huge unsigned
  // count.
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(reply_length(), 0)), buffer.size());
  std::copy_n(sap_reply().bytes.begin(), count, buffer.begin());
  return true;
}

}  // namespace

// Word i comes from reply bytes 4i to 4i+3, high byte first: 12 34 56 78 (hex) becomes 0x12345678.
// Bytes past the end of a short reply read as 0 and the result is still true, which is why
// read_device_configuration checks the length itself.
bool read_device_words(DeviceWords& words) {
  if (!send_sap_command(CommandStream(kReadWords), kSapPacketQuery)) return false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::uint8_t bytes[4] = {reply_byte(4 * i), reply_byte(4 * i + 1), reply_byte(4 * i + 2),
                                   reply_byte(4 * i + 3)};
    words[i] = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
               bytes[3];
  }
  return true;
}

// All words are read back even when verify is false, so a failed read-back fails the write either
// way. With verify, an index past the last word gives false.
bool write_device_word(std::uint8_t index, std::uint32_t value, bool verify) {
  CommandStream request(kWriteWord);
  request.add(byte_param(index)).add(long_param(value));
  if (!send_sap_command(request, kSapPacketQuery)) return false;
  DeviceWords words{};
  if (!read_device_words(words)) return false;
  return !verify || (index < words.size() && words[index] == value);
}

bool read_device_data(std::uint32_t address, std::uint16_t length, std::span<std::uint8_t> buffer) {
  return read_reply_into(kReadData, address, length, buffer);
}

bool read_device_memory(std::uint32_t address, std::uint16_t length, std::span<std::uint8_t> buffer) {
  return read_reply_into(kReadMemory, address, length, buffer);
}

// The request carries two bytes, the value and a fixed 1. Whether a reply came is not passed on to
// the caller.
void enter_device_mode(std::uint8_t value) {
  CommandStream request(kEnterMode);
  request.add(byte_param(value)).add(byte_param(1));
  send_sap_command(request, kSapPacketQuery);
}

void leave_device_mode() { send_sap_command(CommandStream(kLeaveMode), kSapPacketQuery); }

}  // namespace kv::sap
