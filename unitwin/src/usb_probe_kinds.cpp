// The classification rules of the USB probe enumeration, in their order.
#include "kv/unitwin/usb_probe_kinds.h"

#include <string>

#include "kv/kstring.h"

using kv::usb::UsbClassification;
using kv::usb::UsbDeviceKind;

namespace kv::unitwin {
namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The model item names a code in decimal, without leading zeros.
bool names_programmer_code(const std::string& t, const ProbeProfile& profile) {
  std::int32_t code = 0;
  // "7" and "12" go on to the code check, and so does a lone "0"; "07", "123" and an empty text do
  // not.
  if (t.empty() || t.size() > 2 || (t.size() == 2 && t[0] == '0')) return false;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    code = code * 10 + (c - '0');
  }
  return is_programmer_model_code(code, profile);
}

}  // namespace

UsbClassification classify_usb_identity(std::string_view identity, const ProbeProfile& profile,
                                        std::string_view xkp) {
  const ShortStr255 model = extract_word(2, identity, ",");
  const std::string_view m = model.view();
  // The exact, prefix and digit tests need the trimmed text, since one leading space would defeat
  // them; the marker searches work on the untrimmed item.
  const std::string t = trim_string(m);
  // The first rule that matches wins, so the order matters. A name with the revision B marker is
  // not refused here: it falls through to the rules below.
  if (admits_plain_probe_rule(profile) && t.starts_with(profile.usb_probe_name) &&
      !contains(t, profile.usb_revision_b_marker))
    return {UsbDeviceKind::tethra, "KV", ":TETHRA:"};
  if (contains(m, xkp)) return {UsbDeviceKind::tethra, "KV", ":TETHRA XKP:"};
  if (contains(m, kUniversalMarker)) return {UsbDeviceKind::tethra, "KV", ":FSTETHRA:"};
  // Still a tethra, but both texts stay empty.
  if (contains(m, kFxMarker)) return {UsbDeviceKind::tethra, "", ""};
  if (names_programmer_code(t, profile)) return {UsbDeviceKind::halberd, "KV", ":HALBERDTORVEX:"};
  if (t == kTraceProbeModelText) return {UsbDeviceKind::quiver, "WD", ":QUIVER:"};
  if (t.starts_with(kOnBoardModelText)) return {UsbDeviceKind::lumet, "WD", ":lumet:"};
  return {};
}

}  // namespace kv::unitwin
