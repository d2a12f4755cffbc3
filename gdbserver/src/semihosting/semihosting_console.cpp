/*
 * Holds typed console bytes in one fixed, mutex-guarded buffer: appending advances write_index and
 * taking advances read_index. Space already read is not reused piece by piece; it comes back when
 * both indices return to zero, on a full drain or a clear. Input beyond the remaining room is cut
 * off, and the returned count tells the caller how much went in.
 */
#include "kv/gdbserver/semihosting_console.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace kv::gdbserver {
namespace {

// Whenever the lock is free, read_index <= write_index <= data.size(); the subtractions below rely
// on it not to wrap.
struct ConsoleInput {
  std::mutex lock;
  std::array<std::uint8_t, kConsoleInputSize> data{};
  std::size_t read_index = 0;
  std::size_t write_index = 0;
};

ConsoleInput& input() {
  static ConsoleInput s;
  return s;
}

}  // namespace

std::size_t console_input_room() {
  ConsoleInput& in = input();
  const std::lock_guard lock(in.lock);
  return in.data.size() - in.write_index;
}

std::size_t append_console_input(std::span<const std::uint8_t> bytes) {
  ConsoleInput& in = input();
  const std::lock_guard lock(in.lock);
  // With 10 bytes of room and 12 given, the first 10 are stored and 10 is returned.
  const std::size_t count = std::min(bytes.size(), in.data.size() - in.write_index);
  std::copy_n(bytes.begin(), count, in.data.begin() + static_cast<std::ptrdiff_t>(in.write_index));
  in.write_index += count;
  return count;
}

std::size_t take_console_input(std::span<std::uint8_t> out) {
  ConsoleInput& in = input();
  const std::lock_guard lock(in.lock);
  if (in.read_index == in.write_index) {
    in.read_index = in.write_index = 0;
    return 0;
  }
  const std::size_t count = std::min(out.size(), in.write_index - in.read_index);
  std::copy_n(in.data.begin() + static_cast<std::ptrdiff_t>(in.read_index), count, out.begin());
  in.read_index += count;
  // Drained: the whole buffer is room for the client again.
  if (in.read_index == in.write_index) in.read_index = in.write_index = 0;
  return count;
}

void clear_console_input() {
  ConsoleInput& in = input();
  const std::lock_guard lock(in.lock);
  in.read_index = in.write_index = 0;
}

}  // namespace kv::gdbserver
