// Parameter texts read as hexadecimal numbers and numbers written as
// hexadecimal texts. One small unit that the programming library, the
// session library and the GDB server link alike.
//
// A parameter is hexadecimal without a prefix: "1F" is 31, "-10" is -16.
// Nothing around the digits is skipped, so " 1F" is no number.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kv/short_str.h"

namespace kv::prog {

// The conversion failure that param_str_to_int passes on to its caller.
class ParamConversionError : public std::invalid_argument {
 public:
  explicit ParamConversionError(const std::string& text)
      : std::invalid_argument("'" + text + "' is not a valid integer value") {}
};

std::int32_t param_str_to_int(std::string_view text);
std::int32_t param_str_to_int_def(std::string_view text, std::int32_t default_value);
// False, the value untouched, when the text does not convert.
bool param_try_str_to_int(std::string_view text, std::uint32_t& value);
// Eight upper-case hexadecimal digits: -1 is "FFFFFFFF".
ShortStr255 int_to_str(std::int32_t value);
// Stands in for the routines that builds sharing the object-file loaders leave out.
bool return_false_stub();

}  // namespace kv::prog
