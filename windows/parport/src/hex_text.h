// Upper-case hexadecimal digits for the trace texts.
#pragma once

#include <cstdint>
#include <string>

namespace kv::parport {

std::string hex_digits(std::uint32_t value, int digits);

}  // namespace kv::parport
