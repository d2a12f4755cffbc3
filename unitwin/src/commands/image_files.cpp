// The two file formats: every byte of a binary file from the start
// address; the data of S1, S2 and S3 records at their address plus the
// offset (other records, and the checksums, are not looked at).
#include <fstream>
#include <optional>
#include <string>

#include "command_support.h"
#include "kv/kstring.h"
#include "kv/unitwin/image_loader.h"

namespace kv::unitwin {

using namespace command_detail;

namespace {

constexpr std::size_t kMaxLineLength = 255;

std::optional<std::uint32_t> hex_field(const std::string& line, std::size_t at, std::size_t digits) {
  if (at + digits > line.size()) return std::nullopt;
  std::int32_t value = 0;
  if (!str_to_long("$" + line.substr(at, digits), value)) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// False on a field that is not hex.
bool load_record(const std::string& line, std::uint32_t offset) {
  if (line.size() < 2 || line[0] != 'S' || line[1] < '1' || line[1] > '3') return true;
  const std::size_t address_digits = 2 * static_cast<std::size_t>(line[1] - '0' + 1);
  const std::optional<std::uint32_t> count = hex_field(line, 2, 2);
  const std::optional<std::uint32_t> address = hex_field(line, 4, address_digits);
  if (!count || !address) return false;
  set_image_address(*address + offset);
  const std::int64_t data_bytes =
      static_cast<std::int64_t>(*count) - 1 - static_cast<std::int64_t>(address_digits / 2);
  for (std::int64_t k = 0; k < data_bytes; ++k) {
    const std::optional<std::uint32_t> b =
        hex_field(line, 4 + address_digits + 2 * static_cast<std::size_t>(k), 2);
    if (!b) return false;
    put_image_byte(static_cast<std::uint8_t>(*b));
  }
  return true;
}

}  // namespace

bool load_srec_file(std::string_view path, std::uint32_t address_offset) {
  log_command("LOAD_SREC_FILE(" + std::string(path) + ",$" + hex(address_offset, 8) + ")");
  std::ifstream file{std::string(path)};
  if (!file) return false;
  reset_image_combiner();
  std::string line;
  bool good = true;
  while (good && std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    good = load_record(line.substr(0, kMaxLineLength), address_offset);
  }
  flush_image_bytes();
  return good && !file.bad();
}

bool load_bin_file(std::string_view path, std::uint32_t start_address) {
  log_command("LOAD_BIN_FILE(" + std::string(path) + ",$" + hex(start_address, 8) + ")");
  std::ifstream file{std::string(path), std::ios::binary};
  if (!file) return false;
  reset_image_combiner();
  set_image_address(start_address);
  for (char c; file.get(c);) put_image_byte(static_cast<std::uint8_t>(c));
  flush_image_bytes();
  return !file.bad();
}

}  // namespace kv::unitwin
