// The model word of an identification text decides the kind of device.
#include <array>
#include <string>

#include "kv/kstring.h"
#include "kv/usb/usb_enumeration.h"

namespace kv::usb {
namespace {

// The programmer model codes ("10" is not one of them).
constexpr std::array<std::string_view, 7> kHalberdModelCodes = {"1", "11", "12", "13", "14", "15", "16"};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool is_halberd_code(std::string_view code) {
  for (std::string_view known : kHalberdModelCodes)
    if (code == known) return true;
  return false;
}

}  // namespace

// Weak: a library that classifies its own probes links its own version, and
// this archive member may still be pulled in for an inline function it holds.
[[gnu::weak]] UsbClassification classify_usb_device(std::string_view description) {
  const ShortStr255 word = extract_word(2, description, ",");
  const std::string trimmed = trim_string(word);
  const std::string_view w = word.view();
  if (trimmed.starts_with("USB-TH-ARM")) return {UsbDeviceKind::tethra, "KV", ":TETHRA:"};
  if (contains(w, "QRV")) return {UsbDeviceKind::tethra, "KV", ":TETHRA QRV:"};
  if (contains(w, "(FS)")) return {UsbDeviceKind::tethra, "KV", ":FSTETHRA:"};
  if (contains(w, "FX")) return {UsbDeviceKind::tethra, "", ""};
  if (is_halberd_code(trimmed)) return {UsbDeviceKind::halberd, "KV", ":HALBERDTORVEX:"};
  if (trimmed == "2") return {UsbDeviceKind::quiver, "WD", ":QUIVER:"};
  if (trimmed.starts_with('3')) return {UsbDeviceKind::lumet, "WD", ":lumet:"};
  return {};
}

}  // namespace kv::usb
