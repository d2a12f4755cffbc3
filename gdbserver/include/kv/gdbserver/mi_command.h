// The GDB/MI side channel: a front end reads target memory while GDB holds
// the debug connection. Lines in, result records out, no packet framing.
#pragma once

#include <string>
#include <string_view>

namespace kv::gdbserver {

// One command line (without its line end): token + "^done" + results, or
// token + "^error,msg=" + the quoted error; then "\n(gdb)\n".
std::string process_mi_command(std::string_view line);

// One connection's bytes: TCP keeps no line boundaries, so a line is
// answered once its line end arrives and a partial one waits for the next read.
class MiConnection {
 public:
  // The answers of every line `bytes` completes, in order.
  std::string receive(std::string_view bytes);

 private:
  std::string pending_;
};

}  // namespace kv::gdbserver
