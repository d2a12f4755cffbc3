/*
 * Looks up the open USB probe's description from its port number and matches markers against the
 * upper-cased text.
 */
#include "probe_description.h"

#include <string>

#include "command_support.h"
#include "kv/kstring.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"

namespace kv::unitwin::command_detail {

namespace {
// Port 21 is USB probe 1.
constexpr std::int32_t kUsbPortBefore = 20;
}  // namespace

ShortStr255 open_probe_description() {
  if (!on_usb_probe()) return {};
  return transport::get_usb_probe_description(transport::open_port_state().open_port_number - kUsbPortBefore);
}

// The marker must itself be upper case, since only the description is converted.
bool open_probe_described_as(std::string_view marker) {
  return upper_case(open_probe_description().view()).find(marker) != std::string::npos;
}

}  // namespace kv::unitwin::command_detail
