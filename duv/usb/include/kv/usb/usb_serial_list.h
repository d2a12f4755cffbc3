// A list of serial numbers kept sorted without regard to case; a serial that
// differs from one already held only in case is ignored.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace kv::usb {

struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};

using UsbSerialList = std::set<std::string, CaseInsensitiveLess>;

// The serials as one text, "," between them.
std::string usb_serial_list_text(const UsbSerialList& serials);

}  // namespace kv::usb
