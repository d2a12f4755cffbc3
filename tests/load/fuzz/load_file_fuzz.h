// One fuzz input as an object file loaded through the front end: written to
// a file of this process with the given extension, then loaded whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kv::load::fuzzing {

void load_as_file(const std::uint8_t* data, std::size_t size, std::string_view extension);

}  // namespace kv::load::fuzzing
