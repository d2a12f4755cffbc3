// The special-feature codes the session serves itself; every other code
// goes to the debug library unchanged.
#pragma once

#include <cstdint>
#include <optional>

namespace kv::sessionlib {

using ForwardFeature = std::uint8_t (*)(std::uint32_t code, std::uint8_t set, void* value);

// The whole call with its log lines: the sink codes, the session's table,
// and `forward` for every other code.
bool serve_special_feature(std::uint32_t code, std::uint8_t set, void* value, ForwardFeature forward);

// The codes that attach and detach the debug-output sink: handled before the
// call's log lines, so that a new sink already sees them.
bool is_sink_feature(std::uint32_t code);
void serve_sink_feature(std::uint32_t code, void* value);

// The answer of a code of the session's own table, nothing for any other code.
std::optional<bool> serve_session_feature(std::uint32_t code, bool set, void* value);

}  // namespace kv::sessionlib
