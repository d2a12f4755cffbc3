// One fuzz input as an object file loaded through the front end: written to
// a file of this process with the given extension, then loaded whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kv::load::fuzzing {

// True when it loaded.
bool load_object_file(const std::uint8_t* data, std::size_t size, std::string_view extension);
// A text format's load, which can hold no more object bytes than half its digits.
void load_as_file(const std::uint8_t* data, std::size_t size, std::string_view extension);

}  // namespace kv::load::fuzzing
