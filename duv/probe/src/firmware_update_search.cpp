// Which image files belong to the connected probe, and the newest of them.
#include <dirent.h>
#include <fnmatch.h>

#include <array>
#include <charconv>
#include <memory>
#include <string>

#include "kv/kstring.h"
#include "kv/probe/firmware_update.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/sap/sap_commands.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"
#include "update_flow_state.h"

using kv::ethernet::TDeviceInfo;
using kv::sap::get_device_info;
using kv::transport::halberdtorvex_subtype_type;
using kv::transport::open_port_state;
using kv::transport::TransportKind;
using kv::transport::usb_probe_subtype;
using kv::transport::usbtethra_subtype_type;

namespace kv::probe {
namespace {

using probe_detail::update_flow_state;

// Lets unique_ptr close the directory on every way out of the search. The deleter is not called
// for a null pointer, so a failed opendir needs no special care.
struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// The text after the first "." as an unsigned 16-bit decimal number.
bool version_of_entry(std::string_view name, std::uint16_t& version) {
  // The whole remainder has to be a number: "x.0305" gives 305, while "x.12a", "x.b.0305" and
  // "x.70000", which exceeds 16 bits, are refused.
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string text = trim_string(name.substr(dot + 1));
  if (text.empty()) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), version);
  return r.ec == std::errc{} && r.ptr == text.data() + text.size();
}

struct BootRegionImage {
  TransportKind transport;
  std::uint8_t kind;
  // A USB subtype, or a programmer model.
  std::int32_t variant;
  std::string_view name;
};

constexpr std::int32_t sub(usbtethra_subtype_type t) { return static_cast<std::int32_t>(t); }

// Looked up by transport, kind and variant together. Programmer kinds 4, 5 and 6 share one
// application image per model, while kinds 2 and 3 share theirs between models 13 and 15 and
// between 14 and 16. The four question marks match exactly four characters, such as 0305. Keep the
// array size in step with the rows: too small does not compile, and too large leaves empty rows at
// the end.
constexpr std::array<BootRegionImage, 26> kBootRegionImages{{
    {TransportKind::usb_probe, 1, sub(usbtethra_subtype_type::subtype_universal), "usbtrfsufbootens.????"},
    {TransportKind::usb_probe, 1, sub(usbtethra_subtype_type::subtype_universal_fx), "usbtrfxufbootens.????"},
    {TransportKind::usb_probe, 1, sub(usbtethra_subtype_type::subtype_qrv), "usbtrqrvbootens.????"},
    {TransportKind::usb_probe, 4, sub(usbtethra_subtype_type::subtype_universal), "usbtrfsufarmens.????"},
    {TransportKind::usb_probe, 4, sub(usbtethra_subtype_type::subtype_universal_fx), "usbtrfxufarmens.????"},
    {TransportKind::usb_probe, 4, sub(usbtethra_subtype_type::subtype_qrv), "usbtrqrvens.????"},
    {TransportKind::programmer, 2, 13, "halberdfxunivbootpens.????"},
    {TransportKind::programmer, 2, 15, "halberdfxunivbootpens.????"},
    {TransportKind::programmer, 2, 14, "halberdlcunivbootpens.????"},
    {TransportKind::programmer, 2, 16, "halberdlcunivbootpens.????"},
    {TransportKind::programmer, 3, 13, "halberdfxunivbootsens.????"},
    {TransportKind::programmer, 3, 15, "halberdfxunivbootsens.????"},
    {TransportKind::programmer, 3, 14, "halberdlcunivbootsens.????"},
    {TransportKind::programmer, 3, 16, "halberdlcunivbootsens.????"},
    {TransportKind::programmer, 4, 13, "halberdfxunivappens.????"},
    {TransportKind::programmer, 5, 13, "halberdfxunivappens.????"},
    {TransportKind::programmer, 6, 13, "halberdfxunivappens.????"},
    {TransportKind::programmer, 4, 14, "halberdlcunivappens.????"},
    {TransportKind::programmer, 5, 14, "halberdlcunivappens.????"},
    {TransportKind::programmer, 6, 14, "halberdlcunivappens.????"},
    {TransportKind::programmer, 4, 15, "halberdfxqrvappens.????"},
    {TransportKind::programmer, 5, 15, "halberdfxqrvappens.????"},
    {TransportKind::programmer, 6, 15, "halberdfxqrvappens.????"},
    {TransportKind::programmer, 4, 16, "halberdlcqrvappens.????"},
    {TransportKind::programmer, 5, 16, "halberdlcqrvappens.????"},
    {TransportKind::programmer, 6, 16, "halberdlcqrvappens.????"},
}};

// Finds the table row for the connected device. If the programmer's info cannot be read, the
// variant becomes -1, which no row has, and the empty name makes the caller report no file.
std::string_view boot_region_image_name(TransportKind transport, std::uint8_t kind) {
  std::int32_t variant = sub(usb_probe_subtype());
  if (transport == TransportKind::programmer) {
    TDeviceInfo info{};
    variant = get_device_info(info) == 0 ? info.device_type : -1;
  }
  for (const BootRegionImage& image : kBootRegionImages)
    if (image.transport == transport && image.kind == kind && image.variant == variant) return image.name;
  return {};
}

// A pattern of "0.00" counts as blank, just like one with nothing but white space.
bool blank_pattern(const ShortStr255& pattern) {
  const std::string text = trim_string(pattern.view());
  return text.empty() || text == "0.00";
}

}  // namespace

// Only the part after the last slash may hold wildcards, as the folder is opened literally. A
// pattern without a slash or without a name, or a folder that cannot be opened, yields the empty
// result rather than an error.
FoundImage search_firmware_pattern(std::string_view pattern) {
  FoundImage found;
  const std::string text(pattern);
  const auto slash = text.rfind('/');
  if (slash == std::string::npos) return found;
  const std::string folder = text.substr(0, slash + 1);
  const std::string name_pattern = text.substr(slash + 1);
  if (name_pattern.empty()) return found;
  const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return found;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    std::uint16_t version = 0;
    // FNM_PERIOD keeps a wildcard from matching a leading dot, so hidden files are passed over.
    if (fnmatch(name_pattern.c_str(), entry->d_name, FNM_PERIOD) != 0 || !version_of_entry(name, version))
      continue;
    // A folder, a link or a file others may write is no image to flash.
    const std::string path = folder + std::string(name);
    // The strict comparison keeps the first of two files with equal versions. The file check runs
    // only for a candidate newer than the best so far, and a refused one leaves that best in
    // place.
    if (version > found.version && firmware_file_is_trusted(path)) found = {version, ShortStr255(path)};
  }
  return found;
}

// The number holds hundredths, and the minor part is padded to two digits: 305 becomes "3.05" and
// 1210 becomes "12.10".
ShortStr255 update_version_text(std::uint16_t version) {
  const unsigned minor = version % 100u;
  return ShortStr255(std::to_string(version / 100u) + "." + (minor < 10 ? "0" : "") + std::to_string(minor));
}

namespace probe_detail {

bool find_firmware_update_files() {
  auto& s = update_flow_state();
  // Cleared first, so that a return without a search leaves no file from an earlier check behind.
  s.latest = s.second = s.third = FoundImage{};
  // Pattern 2 is not consulted here: without pattern 1 or 3 the search ends even if pattern 2 is
  // filled in.
  if (blank_pattern(s.images.pattern1) && blank_pattern(s.images.pattern3)) return false;
  if (s.transport != TransportKind::programmer) {
    s.latest = search_firmware_pattern(s.images.pattern1.view());
  } else {
    s.second = search_firmware_pattern(s.images.pattern2.view());
    s.third = search_firmware_pattern(s.images.pattern3.view());
    // The third pattern's file wins whenever there is one, even over a higher number: third 300
    // and second 310 give 300. The kernel path is chosen by this same match.
    s.latest = s.third.version != 0 ? s.third : s.second;
  }
  return s.latest.version > 0;
}

// Puts the region's file name behind the folder of pattern1 and stores the result there, so the
// next kind starts from the same folder. Each call replaces latest; a caller must use it before
// asking for another kind.
bool latest_firmware_file_version(std::uint8_t kind) {
  auto& s = update_flow_state();
  const std::string_view pattern1 = s.images.pattern1.view();
  const auto slash = pattern1.rfind('/');
  const std::string folder(slash == std::string_view::npos ? std::string_view()
                                                           : pattern1.substr(0, slash + 1));
  const std::string_view name = s.transport ? boot_region_image_name(*s.transport, kind) : std::string_view();
  s.images.pattern1 = folder + std::string(name);
  s.latest = name.empty() ? FoundImage{} : search_firmware_pattern(s.images.pattern1.view());
  return s.latest.version > 0;
}

// Reads the file name in pattern1, so it has to run before a boot-region search overwrites that
// name. The port's subtype is decided first and makes the name irrelevant.
std::uint8_t select_firmware_update_kind() {
  auto& s = update_flow_state();
  if (s.transport != TransportKind::programmer) return s.update_kind_code = 0;
  const auto subtype = open_port_state().programmer_subtype;
  if (subtype == halberdtorvex_subtype_type::subtype_quiver) return s.update_kind_code = 4;
  if (subtype == halberdtorvex_subtype_type::subtype_lumet) return s.update_kind_code = 5;
  const std::string name = upper_case(just_filename(s.images.pattern1.view()).view());
  std::uint8_t code = 2;
  if (name.starts_with("HALBERDMAX")) code = 3;
  if (name.starts_with("HALBERDSAP")) {
    unsigned n = 0;
    // The prefix is ten characters long, so the two after it are the model number. From 13 on, odd
    // gives 7 and even gives 6: "13" becomes 7, "14" becomes 6, while "12" or a non-number keeps
    // 2.
    const std::string digits = name.substr(10, 2);
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    const bool number = digits.size() == 2 && r.ec == std::errc{} && r.ptr == digits.data() + 2;
    if (number && n >= 13) code = n % 2 == 1 ? 7 : 6;
  }
  return s.update_kind_code = code;
}

}  // namespace probe_detail
}  // namespace kv::probe
