/*
 * Drives one tty through a non-blocking descriptor and a queue of its own. Written bytes join
 * pending_, and pump_output moves them to the descriptor on each write, before each read and when
 * the output is checked for being empty; no thread does it in the background. A negative fd_ means
 * closed, and reads and writes then fail at once. The status is mostly set by the callers; here
 * only a good open resets it.
 */
#include "serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "kv/serial/serialcm2_abi.h"

namespace serialcm2 {
namespace {

// 115200 has no case of its own: it and a rate not listed, such as 14400, both get B115200.
speed_t speed_of(std::int32_t baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 921600:
      return B921600;
    default:
      return B115200;
  }
}

tcflag_t size_of(std::int32_t data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

bool wait_for(int fd, short events, std::int32_t timeout_ms) {
  pollfd entry{fd, events, 0};
  for (;;) {
    int ready = ::poll(&entry, 1, timeout_ms);
    // A signal restarts the wait with the full time-out.
    if (ready < 0 && errno == EINTR) continue;
    // poll also reports hang-ups and errors nobody asked for; the mask keeps those from counting
    // as ready.
    return ready > 0 && (entry.revents & events) != 0;
  }
}

}  // namespace

SerialPort& port() {
  static SerialPort p;
  return p;
}

std::string SerialPort::device_path(std::int32_t port) {
  std::string variable = "KV_SERIAL_DEVICE_" + std::to_string(port);
  // A variable set to an empty text counts as unset.
  if (const char* path = std::getenv(variable.c_str()); path != nullptr && *path != '\0') return path;
  return "/dev/ttyS" + std::to_string(port - 1);
}

bool SerialPort::open(std::int32_t port, std::int32_t baud, char parity, std::int32_t data_bits,
                      std::int32_t stop_bits) {
  // Comes before the number check, so even a refused number leaves the old port closed.
  close();
  if (port < 1) return false;
  // O_NONBLOCK makes a full output queue answer EAGAIN, on which pump_output relies.
  int fd = ::open(device_path(port).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) {
    ::close(fd);
    return false;
  }
  ::cfmakeraw(&settings);
  // The size is a field of several bits: without clearing it first, an old CS8 combined with CS7
  // would stay CS8.
  settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  settings.c_cflag |= size_of(data_bits) | CLOCAL | CREAD;
  if (parity == 'e' || parity == 'E') settings.c_cflag |= PARENB;
  if (parity == 'o' || parity == 'O') settings.c_cflag |= PARENB | PARODD;
  if (stop_bits == 2) settings.c_cflag |= CSTOPB;
  ::cfsetispeed(&settings, speed_of(baud));
  ::cfsetospeed(&settings, speed_of(baud));
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
    ::close(fd);
    return false;
  }
  // Members change only once every step has worked; a failed open keeps the earlier settings and
  // status.
  fd_ = fd;
  settings_ = {port, baud, stop_bits};
  status_ = kv::serialcm2::kStatusOk;
  return true;
}

void SerialPort::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Otherwise leftover bytes would go out on the next port opened.
  pending_.clear();
}

bool SerialPort::read_char(std::uint8_t& c, std::int32_t timeout_ms) {
  if (fd_ < 0) return false;
  // A request still queued must leave before its answer can come.
  pump_output(timeout_ms);
  if (!wait_for(fd_, POLLIN, timeout_ms)) return false;
  return ::read(fd_, &c, 1) == 1;
}

bool SerialPort::write_char(std::uint8_t c) {
  if (fd_ < 0) return false;
  pending_.push_back(c);
  pump_output(0);
  return true;
}

void SerialPort::pump_output(std::int32_t timeout_ms) {
  std::size_t done = 0;
  while (fd_ >= 0 && done < pending_.size()) {
    ssize_t put = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    // With 10 bytes pending and 6 taken, the next write offers 4. If it gets EAGAIN and no room
    // appears in time, the loop ends and those 4 stay queued in order.
    if ((put < 0 && errno != EAGAIN && errno != EINTR) || !wait_for(fd_, POLLOUT, timeout_ms)) break;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
}

bool SerialPort::input_waiting() {
  int count = 0;
  return fd_ >= 0 && ::ioctl(fd_, FIONREAD, &count) == 0 && count > 0;
}

bool SerialPort::output_empty() {
  pump_output(0);
  int count = 0;
  // A device that cannot report its queue counts as drained, so a caller waiting for empty output
  // still finishes.
  return fd_ < 0 || (pending_.empty() && (::ioctl(fd_, TIOCOUTQ, &count) != 0 || count == 0));
}

void SerialPort::flush_input() {
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

void SerialPort::flush_output() { pending_.clear(); }

void SerialPort::set_modem_line(int line, bool on) {
  // Pseudo-terminals have no modem lines; the request is then a no-op.
  if (fd_ >= 0) ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line);
}

}  // namespace serialcm2
