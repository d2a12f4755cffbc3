// kvlog-unscramble [--raw] FILE: prints a scrambled debug file in clear,
// with LF line ends (--raw keeps the file's CR LF).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "kv/trace_log.h"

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
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kvlog-unscramble: cannot read %s\n", path);
    return 1;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string clear = kv::unscramble_log(bytes);
  if (!raw) {
    std::string lines;
    lines.reserve(clear.size());
    for (std::size_t i = 0; i < clear.size(); ++i)
      if (!(clear[i] == '\r' && i + 1 < clear.size() && clear[i + 1] == '\n')) lines += clear[i];
    clear.swap(lines);
  }
  std::fwrite(clear.data(), 1, clear.size(), stdout);
  return 0;
}
