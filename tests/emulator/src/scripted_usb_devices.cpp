/*
 * Turns a text with one emulated USB device per line into device descriptions and numbered error
 * messages. Each line is trimmed, split into key=value fields and stored in a fresh device; a bad
 * line is reported and does not stop the rest. A device is described either by a model or by vid,
 * pid and id, and whether the fields fit together is checked only after the last one is read.
 */
#include "kvemu/scripted_usb_devices.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace kvemu {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The prefix is cut because from_chars does not accept it in base 16. Without one the digits are
// hexadecimal all the same, so "10" is 16. Trailing characters, an empty text or a value above
// highest give nothing.
std::optional<unsigned> hex_number(std::string_view text, unsigned highest) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > highest)
    return std::nullopt;
  return value;
}

std::optional<std::array<std::uint8_t, 4>> dotted_address(std::string_view text) {
  std::array<std::uint8_t, 4> address{};
  for (std::size_t i = 0; i < 4; ++i) {
    // The last part runs to the end of the text, so a fifth number is refused: in 1.2.3.4.5 the
    // part is "4.5", where the parse stops at the dot.
    std::size_t dot = i < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    unsigned value = 0;
    std::string_view part = text.substr(0, dot);
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || error != std::errc() || end != part.data() + part.size() || value > 255)
      return std::nullopt;
    address[i] = static_cast<std::uint8_t>(value);
    text.remove_prefix(std::min(text.size(), dot + 1));
  }
  return address;
}

// Empty when the line is good.
std::string parse_line(std::string_view line, ScriptedUsbDevice& device) {
  bool has_vendor = false, has_product = false, has_id = false, has_address = false;
  while (!line.empty()) {
    line = trimmed(line);
    // Both id= and firmware= take everything that is left, blanks included, and end the loop, so
    // other fields must stand before them.
    if (line.starts_with("id=")) {
      device.config.identification = std::string(line.substr(3));
      has_id = true;
      break;
    }
    if (line.starts_with("firmware=")) {
      device.firmware = std::string(line.substr(9));
      if (device.firmware.empty()) return "firmware= names no file";
      break;
    }
    std::size_t blank = line.find_first_of(" \t");
    std::string_view field = line.substr(0, blank);
    line.remove_prefix(blank == std::string_view::npos ? line.size() : blank);
    std::size_t equals = field.find('=');
    if (equals == std::string_view::npos) return "field without '=': " + std::string(field);
    std::string_view key = field.substr(0, equals), value = field.substr(equals + 1);
    std::optional<unsigned> number;
    if (key == "ip") {
      auto address = dotted_address(value);
      if (!address) return "bad address: " + std::string(value);
      device.config.network_address = *address;
      has_address = true;
      continue;
    }
    if (key == "model") {
      if (value != kUsbProbeM4Model) return "unknown model: " + std::string(value);
      device.model = std::string(value);
      continue;
    }
    // The conditions also parse: a value out of range, such as bus=0 or vid=10000, makes its own
    // branch fail, and since no other key matches, it ends as a bad field.
    if (key == "bus" && (number = hex_number(value, 0xFF)) && *number != 0) {
      device.bus = static_cast<std::uint8_t>(*number);
    } else if (key == "vid" && (number = hex_number(value, 0xFFFF))) {
      device.config.vendor_id = static_cast<std::uint16_t>(*number);
      has_vendor = true;
    } else if (key == "pid" && (number = hex_number(value, 0xFFFF))) {
      device.config.product_id = static_cast<std::uint16_t>(*number);
      has_product = true;
    } else if (key == "release" && (number = hex_number(value, 0xFFFF))) {
      device.config.release = static_cast<std::uint16_t>(*number);
    } else {
      return "bad field: " + std::string(field);
    }
  }
  if (!device.model.empty()) {
    if (has_vendor || has_product || has_id || has_address)
      return "a model line takes no vid=, pid=, id= or ip=";
    return {};
  }
  if (!device.firmware.empty()) return "firmware= needs a model=";
  if (!has_vendor || !has_product || !has_id) return "a device needs vid=, pid= and id=";
  return {};
}

}  // namespace

ScriptedUsbDevices parse_scripted_usb_devices(std::string_view text) {
  ScriptedUsbDevices result;
  std::size_t number = 0;
  while (!text.empty()) {
    // Counted before blank and comment lines are skipped, so that a message gives the line's place
    // in the whole text.
    ++number;
    std::size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    ScriptedUsbDevice device;
    std::string error = parse_line(line, device);
    if (error.empty())
      result.devices.push_back(std::move(device));
    else
      result.errors.push_back("line " + std::to_string(number) + ": " + error);
  }
  return result;
}

}  // namespace kvemu
