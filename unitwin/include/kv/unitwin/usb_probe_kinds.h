// The kind of the maker's hardware that a USB device is under a probe
// profile, judged by one text: the model item (the second comma-separated
// item) of the identity text the device answered with.
#pragma once

#include <string_view>

#include "kv/unitwin/probe_profile.h"
#include "kv/usb/usb_enumeration.h"

namespace kv::unitwin {

// The first rule that applies decides; the prefix and label give the
// enumeration's log line (none for a universal FX probe or no kind).
usb::UsbClassification classify_usb_identity(std::string_view identity, const ProbeProfile& profile,
                                             std::string_view xkp_marker);

}  // namespace kv::unitwin
