// The description of the open USB probe, which names its model and board.
#pragma once

#include <string_view>

#include "kv/short_str.h"

namespace kv::unitwin::command_detail {

// Empty when the open port is no USB probe.
ShortStr255 open_probe_description();
// The upper-cased description contains `marker`.
bool open_probe_described_as(std::string_view marker);

}  // namespace kv::unitwin::command_detail
