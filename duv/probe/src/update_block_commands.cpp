// The probe commands of the update-block rewrite that read the probe or boot
// one of its two firmware images.
#include <algorithm>
#include <string>

#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/probe/update_block.h"
#include "kv/time_base.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/usb/usb_crc.h"

using kv::transport::usb_probe_driver;
using kv::transport::usbtethra_type_type;

namespace kv::probe {
namespace {

constexpr std::uint8_t kReadVersionOffset = 14;
constexpr std::uint8_t kBootOriginalOffset = 15;
constexpr std::uint8_t kBootUpdatedOffset = 16;
constexpr std::int32_t kKitProbeBootWaitUs = 2'000'000;
constexpr std::int32_t kProbeBootWaitUs = 50'000;
constexpr std::uint8_t kAsciiZero = 48;
constexpr std::uint16_t kChecksumWordOffset = 0x3FFE;

std::uint8_t high(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }
std::uint8_t low(std::uint16_t w) { return static_cast<std::uint8_t>(w); }

// Only sends the request. The caller must then receive the reply in 16-bit words, or the next
// exchange would meet the leftover bytes.
void send_memory_read(std::uint16_t address, std::uint8_t count) {
  send_probe_byte(kProbeEscapeMemory);
  send_probe_byte(high(address));
  send_probe_byte(low(address));
  send_last_probe_byte_short(count);
}

// Blocks for 2 seconds with a Usbtethra_WD driver and for 50 ms otherwise, giving the firmware
// time to start before the next exchange. It reports no result; callers ask probe_link_lost()
// afterwards.
void boot(std::uint8_t offset) {
  send_probe_byte(kProbeEscapeControl);
  send_last_probe_byte(static_cast<std::uint8_t>(probe_update_command_base() + offset));
  const bool kit_probe = usb_probe_driver() == usbtethra_type_type::Usbtethra_WD;
  delay_in_microseconds_no_async(kit_probe ? kKitProbeBootWaitUs : kProbeBootWaitUs);
}

}  // namespace

std::uint16_t read_update_word(std::uint16_t address) {
  send_memory_read(address, 2);
  return RECV16();
}

// The reply comes in words with the lower address in the high byte. The count should be even: with
// 3, only one word is received and buffer[2] is not written.
void read_update_block(std::uint16_t address, std::uint8_t count, std::uint8_t* buffer) {
  send_memory_read(address, count);
  for (std::uint8_t i = 0; i + 1 < count; i += 2) {
    const std::uint16_t w = RECV16();
    buffer[i] = high(w);
    buffer[i + 1] = low(w);
  }
}

std::uint16_t read_probe_firmware_version() {
  send_probe_byte(kProbeEscapeControl);
  send_last_probe_byte_short(static_cast<std::uint8_t>(probe_update_command_base() + kReadVersionOffset));
  const std::uint16_t w1 = RECV16();
  const std::uint16_t w2 = RECV16();
  return version_text_number(w1, w2);
}

// Turns the characters of "4.12", words 0x342E and 0x3132, into 412; the low byte of w1 is
// ignored. The mask on the last character makes a blank count as 0, because 32 - 48 = -16 has its
// low four bits clear, so "4.1 " gives 410.
std::uint16_t version_text_number(std::uint16_t w1, std::uint16_t w2) {
  return static_cast<std::uint16_t>((high(w1) - kAsciiZero) * 100 + (high(w2) - kAsciiZero) * 10 +
                                    ((low(w2) - kAsciiZero) & 15));
}

std::uint16_t update_image_version(const UpdateWindow& window) {
  // The version address is one the probe uses, so the window start is first moved into the same
  // address space; the difference is the index in the window.
  const std::size_t at = kUpdatedVersionAddress - (kUpdateWindowStart - kProbeWindowOffset);
  auto word = [&](std::size_t i) {
    return static_cast<std::uint16_t>(window[at + i] << 8 | window[at + i + 1]);
  };
  return version_text_number(word(0), word(2));
}

ProbeVersion read_probe_firmware_version_at(std::uint16_t address) {
  send_memory_read(address, 4);
  const std::uint16_t w1 = RECV16();
  const std::uint16_t w2 = RECV16();
  ProbeVersion v;
  v.major = static_cast<std::uint8_t>(high(w1) - kAsciiZero);
  v.minor = static_cast<std::uint8_t>((high(w2) - kAsciiZero) * 10 + low(w2) - kAsciiZero);
  // Only majors 4 and 5 cost a second read, of the last word in the 16 KB region that holds the
  // address. For an address of 0x5000 that is 0x4000 + 0x3FFE = 0x7FFE. If the word is still all
  // ones, as in erased flash, the version is reported as 255.255.
  const bool may_lack_checksum = v.major == 4 || v.major == 5;
  if (may_lack_checksum &&
      read_update_word(static_cast<std::uint16_t>((address & 0xC000) + kChecksumWordOffset)) == 0xFFFF)
    v = {255, 255};
  return v;
}

void boot_probe_original_firmware() { boot(kBootOriginalOffset); }
void boot_probe_updated_firmware() { boot(kBootUpdatedOffset); }

// Makes no exchange of its own. It only looks at the error state left by earlier calls, so it must
// be asked after the exchange in question.
bool probe_link_lost() { return !hs_error_good(); }

std::string rom_version_line() {
  std::string line = "Tethra Cable Rom Versions - ";
  // Appends four characters from two consecutive words. Each word is read twice, once for each of
  // its bytes, so one version text takes four exchanges.
  auto characters = [&line](std::uint16_t first_word) {
    for (std::uint16_t word = first_word; word <= first_word + 2;
         word = static_cast<std::uint16_t>(word + 2)) {
      line += static_cast<char>(high(read_update_word(word)));
      line += static_cast<char>(low(read_update_word(word)));
    }
  };
  characters(kUpdatedVersionAddress);
  line += "(Updated)/";
  characters(kOriginalVersionAddress);
  line += "(Original)";
  return line;
}

// The CRC runs over the block backwards, starting from 0. The key byte is therefore the first one
// counted and must already be in the window when this is called.
std::uint8_t update_block_checksum(const UpdateWindow& window) {
  UpdateWindow descending{};
  // From the key byte down; the checksum byte, the last of the block, is left out.
  std::reverse_copy(window.begin(), window.end() - 1, descending.begin());
  std::uint8_t crc = 0;
  usb::update_crc8(descending.data(), static_cast<std::uint16_t>(kUpdateWindowSize - 1), crc);
  return crc;
}

}  // namespace kv::probe
