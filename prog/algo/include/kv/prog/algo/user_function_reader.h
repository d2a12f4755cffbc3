// The user-function lines of an algorithm file (USER=, RESET_ON_USER=,
// STOP_ON_USER=): up to six device-specific commands for slots 19 to 24.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "kv/prog/algo/algorithm_options.h"

namespace kv::prog::algo {

struct UserFunctionRead {
  std::array<user_function_record, kUserFunctionCapacity> functions{};
  std::size_t count = 0;
  bool error = false;
};

enum class UserLine { other, user_function, invalid_user_function, flags };

// USER= lines beyond the sixth are ignored; user numbers outside 1..6 too.
UserLine read_user_function_line(std::string_view line, UserFunctionRead& read);

// The text a bad USER= line writes to the status line.
inline constexpr std::string_view kInvalidUserFunctionText =
    ">Error: Invalid value in USER function definition in algorithm.";

}  // namespace kv::prog::algo
