/*
 * Orders serials by their upper-cased characters and joins a serial list into one comma-separated
 * text, so "ab1" and "AB1" rank as equal.
 */
#include "kv/usb/usb_serial_list.h"

#include <algorithm>

#include "kv/kstring.h"

namespace kv::usb {

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const noexcept {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return upcase_char(x) < upcase_char(y); });
}

std::string usb_serial_list_text(const UsbSerialList& serials) {
  std::string text;
  for (const std::string& serial : serials) {
    // A leading empty serial adds no comma.
    if (!text.empty()) text += ',';
    text += serial;
  }
  return text;
}

}  // namespace kv::usb
