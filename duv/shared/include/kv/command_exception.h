// The exception that aborts the current command, script line or library call.
// The command runner and every exported entry catch it; it never crosses a
// host callback or a C function of the libraries.
#pragma once

#include <stdexcept>
#include <string>

namespace kv {

class CommandException : public std::runtime_error {
 public:
  explicit CommandException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kv
