// What reaches semihosting from outside: a console client's bytes, in any
// pieces, and the file names a target program gives. Filtering in two pieces
// must give what one piece gives, never more bytes than came; a name the
// folder policy lets through must lie inside the folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "kv/gdbserver/semihosting_host_files.h"
#include "kv/gdbserver/semihosting_telnet.h"

namespace {

std::string filtered(std::string_view first, std::string_view second) {
  kv::gdbserver::TelnetInputFilter filter;
  std::string out(first.size() + second.size(), '\0');
  const std::size_t n = filter.filter(first, out.data());
  if (n > first.size()) __builtin_trap();
  const std::size_t m = filter.filter(second, out.data() + n);
  if (m > second.size()) __builtin_trap();
  out.resize(n + m);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = size == 0 ? 0 : data[0] % size;
  if (filtered(bytes.substr(0, cut), bytes.substr(cut)) != filtered(bytes, {})) __builtin_trap();

  static const std::filesystem::path folder = std::filesystem::temp_directory_path();
  static const std::filesystem::path root = std::filesystem::canonical(folder);
  const auto path = kv::gdbserver::confined_path(folder, bytes.substr(0, 255), true);
  if (path) {
    const std::string text = path->string();
    if (!text.starts_with(root.string() + "/") || text.find("/../") != std::string::npos) __builtin_trap();
  }
  return 0;
}
