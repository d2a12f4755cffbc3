// kvlog-unscramble [--raw] FILE: prints a scrambled debug file in clear,
// with LF line ends (--raw keeps the file's CR LF).
//
// Exit status: 0 printed; 1 the file is no regular file, cannot be read, is
// empty or ends in the middle of a line (its complete lines are printed
// first); 2 bad arguments.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "kv/trace_log.h"

namespace {

// Every line of a debug file ends in CR LF, the last one included.
constexpr std::string_view kLineEnd = "\r\n";

bool read_whole_file(const char* path, std::string& bytes) {
  struct stat info {};
  if (::stat(path, &info) != 0) {
    std::fprintf(stderr, "kvlog-unscramble: cannot read %s: %s\n", path, std::strerror(errno));
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "kvlog-unscramble: %s is not a regular file\n", path);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in || in.bad()) {
    std::fprintf(stderr, "kvlog-unscramble: cannot read %s\n", path);
    return false;
  }
  return true;
}

std::string with_lf_line_ends(const std::string& clear) {
  std::string lines;
  lines.reserve(clear.size());
  for (std::size_t i = 0; i < clear.size(); ++i)
    if (!(clear[i] == '\r' && i + 1 < clear.size() && clear[i + 1] == '\n')) lines += clear[i];
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  bool raw = false;
  bool usage_error = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--raw") == 0)
      raw = true;
    else if (path == nullptr && argv[i][0] != '-')
      path = argv[i];
    else
      usage_error = true;
  }
  if (usage_error || path == nullptr) {
    std::fprintf(stderr, "usage: kvlog-unscramble [--raw] FILE\n");
    return 2;
  }
  std::string bytes;
  if (!read_whole_file(path, bytes)) return 1;
  if (bytes.empty()) {
    std::fprintf(stderr, "kvlog-unscramble: %s is empty\n", path);
    return 1;
  }
  std::string clear = kv::unscramble_log(bytes);
  const std::size_t last_line_end = clear.rfind(kLineEnd);
  const std::size_t complete = last_line_end == std::string::npos ? 0 : last_line_end + kLineEnd.size();
  const bool truncated = complete != clear.size();
  clear.resize(complete);
  if (!raw) clear = with_lf_line_ends(clear);
  std::fwrite(clear.data(), 1, clear.size(), stdout);
  if (!truncated) return 0;
  std::fflush(stdout);
  std::fprintf(stderr, "kvlog-unscramble: %s ends in the middle of a line (%zu bytes after the last line end)\n",
               path, bytes.size() - complete);
  return 1;
}
