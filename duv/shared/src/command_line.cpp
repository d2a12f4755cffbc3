// The process's command line and program path, and their redacted form for
// debug files: values typed on a command line can be secrets, and the log
// scrambler does not protect them.
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "kv/process_info.h"
#include "kv/trace_log.h"

namespace kv {

std::string redacted_argument(const std::string& argument) {
  if (argument.empty() || argument.front() != '-') return "*";
  std::size_t equals = argument.find('=');
  if (equals == std::string::npos || equals + 1 == argument.size()) return argument;
  return argument.substr(0, equals + 1) + "*";
}

std::string redacted_command_line(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return {};
  std::string line = arguments.front();
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    line += ' ';
    line += redacted_argument(arguments[i]);
  }
  return line;
}

std::vector<std::string> process_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    arguments.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

std::string program_path() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer)
    return std::string(buffer, static_cast<std::size_t>(n));
  std::vector<std::string> arguments = process_command_line();
  return arguments.empty() ? std::string() : arguments.front();
}

}  // namespace kv
