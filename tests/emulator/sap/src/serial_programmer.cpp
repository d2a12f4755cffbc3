/*
 * Plays the programmer on a pseudo-terminal, so that a client can open device_path_ like a serial
 * port. A thread started by the constructor reads the master side, builds frames byte by byte,
 * checks their CRC, hands them to the model and writes the reply back. The partial frame belongs
 * to that thread alone; the received bytes, log and reply form are shared with callers under
 * mutex_.
 */
#include "kvemu/sap/serial_programmer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "wire.h"

namespace kvemu::sap {
namespace {

constexpr int kPollMs = 20;
constexpr std::size_t kLongHeader = 3;

}  // namespace

SerialProgrammer::SerialProgrammer(ProgrammerModel& model) : model_(model) {
  char name[256] = {};
  termios raw{};
  ::cfmakeraw(&raw);
  // The slave end stays open here as well, so the master sees no hang-up while no client has the
  // port open. The master is made non-blocking so that a full buffer cannot trap write_all.
  if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty");
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  device_path_ = name;
  thread_ = std::thread([this] { serve(); });
}

SerialProgrammer::~SerialProgrammer() {
  // The thread must be joined before the descriptors close, as it polls and reads master_ until it
  // sees stop_, which it checks at least after each poll timeout.
  stop_ = true;
  thread_.join();
  ::close(slave_);
  ::close(master_);
}

void SerialProgrammer::set_reply_form(SerialReplyForm form) {
  std::lock_guard lock(mutex_);
  form_ = form;
}

std::vector<std::uint8_t> SerialProgrammer::bytes_received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::string> SerialProgrammer::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void SerialProgrammer::serve() {
  std::uint8_t buffer[512];
  while (!stop_) {
    pollfd entry{master_, POLLIN, 0};
    if (::poll(&entry, 1, kPollMs) <= 0 || (entry.revents & POLLIN) == 0) continue;
    ssize_t got = ::read(master_, buffer, sizeof buffer);
    for (ssize_t i = 0; i < got; ++i) take(buffer[i]);
  }
}

// Collects one frame, either 03 type command crc, or the long form 00 00 05 type command crc,
// where 5 includes the two length bytes. Both leave three bytes to come after the header. A
// rejected frame is logged and gets no answer, and the next byte starts a new one.
void SerialProgrammer::take(std::uint8_t byte) {
  {
    std::lock_guard lock(mutex_);
    received_.push_back(byte);
  }
  frame_.push_back(byte);
  const bool long_form = frame_[0] == 0;
  if (long_form && frame_.size() < kLongHeader) return;
  const std::size_t header = long_form ? kLongHeader : 1;
  // A long length below 2 wraps to a huge count here, so the check that follows tests the raw
  // field.
  const std::size_t after_length = long_form ? be16_at(frame_, 1) - 2u : frame_[0];
  // Packet type and CRC at least; a long-form length counts its own two bytes.
  if ((long_form && be16_at(frame_, 1) < 4) || (!long_form && after_length < 2)) {
    std::lock_guard lock(mutex_);
    log_.push_back("ignored: frame length " + std::to_string(after_length));
    frame_.clear();
    return;
  }
  if (frame_.size() < header + after_length) return;
  const std::span<const std::uint8_t> body = std::span(frame_).subspan(header, after_length - 1);
  const std::uint8_t crc = frame_.back();
  if (frame_crc8(body) != crc) {
    std::lock_guard lock(mutex_);
    log_.push_back("ignored: bad CRC");
  } else {
    answer(body[0], std::vector<std::uint8_t>(body.begin() + 1, body.end()));
  }
  frame_.clear();
}

void SerialProgrammer::answer(std::uint8_t packet_type, const std::vector<std::uint8_t>& command) {
  SerialReplyForm form;
  {
    std::lock_guard lock(mutex_);
    form = form_;
  }
  const ProgrammerModel::Answer outcome = model_.handle(packet_type, command);
  // The model has run the command by now, so the silent form hides only the reply, not its
  // effects. Unheard requests carry no reply and end here too.
  if (form == SerialReplyForm::silent || !outcome.reply) return;
  std::vector<std::uint8_t> payload = *outcome.reply;
  if (form == SerialReplyForm::oversized) payload.assign(kOversizedReply, 0x5A);
  std::vector<std::uint8_t> out;
  // A first byte of 0 marks the long form, so empty payloads need it as well as those over 255.
  // Unlike in requests, the length counts the payload alone: 300 bytes start with 00 01 2C.
  if (form == SerialReplyForm::normal && !payload.empty() && payload.size() <= 255) {
    out.push_back(static_cast<std::uint8_t>(payload.size()));
  } else {
    out.push_back(0);
    put_be16(out, static_cast<std::uint16_t>(payload.size()));
  }
  out.insert(out.end(), payload.begin(), payload.end());
  write_all(out);
}

void SerialProgrammer::write_all(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && !stop_) {
    ssize_t put = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    // A full buffer or an interrupted call is retried after a short wait; on other errors the rest
    // of the reply is dropped.
    if (put < 0 && errno != EAGAIN && errno != EINTR) return;
    pollfd entry{master_, POLLOUT, 0};
    ::poll(&entry, 1, kPollMs);
  }
}

}  // namespace kvemu::sap
