/*
 * Builds probe image files from S-record text. The line functions format data with count, address
 * and checksum and add the termination line; write_image then has the text scrambled, puts it
 * behind the header in one buffer and writes that to disk. No state is kept between calls, and the
 * scrambling always starts from the same two seed bytes, so equal input gives an equal file.
 */
#include "image_writer.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace kvimage {
namespace {

// The reader substitutes x -> 167x + 61 before its running stage; the
// writer applies the inverse, 23 (y - 61), after its own.
std::uint8_t unsubstitute(std::uint8_t y) { return static_cast<std::uint8_t>((y - 61) * 23); }

void put_hex(std::string& out, std::uint8_t b) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[b >> 4];
  out += kDigits[b & 15];
}

}  // namespace

std::string banner() { return std::string("Kelvane Probe Firmware Image. Copyright (c) 2008.") + '\x1A'; }

Bytes scramble(std::string_view text, Mode mode) {
  Bytes out;
  out.reserve(text.size());
  std::uint8_t previous = 0xA7;
  std::uint8_t addend = 0x3B;
  for (const char c : text) {
    // The first 'S' gives (0x53 + 0x3B) ^ 0xA7 = 0x29. Firmware mode then stores 0x34, and 167 *
    // 0x34 + 61 gives 0x29 again modulo 256.
    const auto mixed = static_cast<std::uint8_t>((static_cast<std::uint8_t>(c) + addend) ^ previous);
    const std::uint8_t stored = mode == Mode::firmware ? unsubstitute(mixed) : mixed;
    out.push_back(stored);
    // Chains on the byte as stored, after any substitution, so a reader can undo it from the
    // file's bytes alone.
    previous = stored;
    addend = static_cast<std::uint8_t>(addend + 0x0D);
  }
  return out;
}

Bytes image_bytes(std::string_view text, Mode mode, std::string_view header) {
  // An empty header selects the banner, so a file without any header cannot be requested.
  const std::string head = header.empty() ? banner() : std::string(header);
  Bytes out(head.begin(), head.end());
  const Bytes body = scramble(text, mode);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

bool write_image(const std::string& path, std::string_view text, Mode mode, std::string_view header) {
  const Bytes bytes = image_bytes(text, mode, header);
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  // When the open fails the pointer is null, fwrite is skipped and no close is attempted.
  return file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

std::string srecord(int type, std::uint32_t address, std::span<const std::uint8_t> data) {
  const int address_bytes = type + 1;
  // Counts address, data and checksum: 2 + 16 + 1 = 0x13 for an S1 line of 16 bytes. It must fit
  // in one byte, so an S3 line can take at most 250.
  const auto count = static_cast<std::uint8_t>(address_bytes + data.size() + 1);
  std::string line = "S" + std::to_string(type);
  put_hex(line, count);
  unsigned sum = count;
  for (int i = address_bytes - 1; i >= 0; --i) {
    const auto b = static_cast<std::uint8_t>(address >> (8 * i));
    put_hex(line, b);
    sum += b;
  }
  for (const std::uint8_t b : data) {
    put_hex(line, b);
    sum += b;
  }
  put_hex(line, static_cast<std::uint8_t>(~sum));
  return line;
}

std::string srecord_lines(std::uint32_t address, std::span<const std::uint8_t> data) {
  constexpr std::size_t kLineBytes = 32;
  std::string text;
  for (std::size_t at = 0; at < data.size(); at += kLineBytes)
    text += srecord(3, address + static_cast<std::uint32_t>(at),
                    data.subspan(at, std::min(kLineBytes, data.size() - at))) +
            "\n";
  return text;
}

std::string termination_line() { return "S804000000FB"; }

std::string terminated(std::string_view text) {
  std::string image(text);
  if (!image.empty() && image.back() != '\n') image += '\n';
  return image + termination_line() + "\n";
}

std::string with_letter_digits(std::string_view line) {
  std::string out(line);
  // Starts at 1 to keep the S; the type digit is converted, so S2 becomes SI.
  for (std::size_t i = 1; i < out.size(); ++i)
    if (out[i] >= '0' && out[i] <= '9') out[i] = static_cast<char>('G' + (out[i] - '0'));
  return out;
}

}  // namespace kvimage
