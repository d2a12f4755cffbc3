// What a front end sends the GDB/MI port reaches the line parser as any
// bytes, in any pieces. Without a session library every read answers its
// failure value, so words, numbers and bounds are exercised without a target.
// The server's own monitor commands are reached through the packet fuzzer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kv/gdbserver/mi_command.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kv::gdbserver::MiConnection connection;
  // The first byte chooses where the input is cut in two reads.
  const std::size_t cut = size == 0 ? 0 : data[0] % size;
  std::string answers = connection.receive(bytes.substr(0, cut));
  answers += connection.receive(bytes.substr(cut));
  // Every answer is a whole record with its prompt line.
  if (!answers.empty() && !answers.ends_with("\n(gdb)\n")) __builtin_trap();
  if (kv::gdbserver::process_mi_command(bytes).find("(gdb)\n") == std::string::npos) __builtin_trap();
  return 0;
}
