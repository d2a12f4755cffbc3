// The one serial port the library drives, over termios.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace serialcm2 {

class SerialPort {
 public:
  // Port n is the device named by KV_SERIAL_DEVICE_<n>, else /dev/ttyS<n-1>.
  static std::string device_path(std::int32_t port);

  bool open(std::int32_t port, std::int32_t baud, char parity, std::int32_t data_bits,
            std::int32_t stop_bits);
  void close() noexcept;
  bool is_open() const noexcept { return fd_ >= 0; }

  // A character within the time-out, or false. Pending output goes first.
  bool read_char(std::uint8_t& c, std::int32_t timeout_ms);
  // Queues the character and passes what it can to the port at once.
  bool write_char(std::uint8_t c);
  bool input_waiting();
  bool output_empty();
  // Passes pending output to the port, waiting up to the time-out for room.
  void pump_output(std::int32_t timeout_ms);
  void flush_input();
  // Drops output not yet passed to the port; what the port holds still goes out.
  void flush_output();
  void set_modem_line(int line, bool on);

  // What the last good open was given.
  struct Settings {
    std::int32_t port = 0;
    std::int32_t baud = 0;
    std::int32_t stop_bits = 0;
  };
  const Settings& settings() const noexcept { return settings_; }

  std::int32_t status() const noexcept { return status_; }
  void set_status(std::int32_t status) noexcept { status_ = status; }

 private:
  int fd_ = -1;
  std::int32_t status_ = 0;
  Settings settings_;
  std::vector<std::uint8_t> pending_;
};

SerialPort& port();

}  // namespace serialcm2
