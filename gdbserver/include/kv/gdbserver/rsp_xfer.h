// The qXfer windows of the current core's target description and memory map:
// "m" or "l" and the window's bytes in the binary escapes, so "#", "$" and
// "}" in a document cannot break the framing.
#pragma once

#include <string>
#include <string_view>

namespace kv::gdbserver {

// "qXfer:features:read:annex:offset,length".
std::string read_target_description(std::string_view payload);
// "qXfer:memory-map:read::offset,length"; "E01" when the file cannot be read.
std::string read_memory_map(std::string_view payload);
// The window of `document` that "offset,length" asks for; "l" for bad hex.
std::string document_window(std::string_view document, std::string_view offset_and_length);

}  // namespace kv::gdbserver
