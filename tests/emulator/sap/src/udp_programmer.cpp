/*
 * Plays the programmer on a UDP socket. One thread receives datagrams, records them, passes the
 * well-formed ones to the model and sends back up to two datagrams: an acknowledgement, then the
 * data if there is any. Both repeat the request's number so that the client can match them. Fault
 * counters set by the caller make the thread withhold or alter these answers; they share mutex_
 * with the records and the log.
 */
#include "kvemu/sap/udp_programmer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "wire.h"

namespace kvemu::sap {
namespace {

constexpr int kPollMs = 20;
constexpr std::size_t kRequestHeader = 5;
constexpr std::uint16_t kRequest = 3;
constexpr std::uint16_t kRepeated = 7;
constexpr std::uint16_t kAccepted = 4;
constexpr std::uint16_t kRefusedAck = 6;
constexpr std::uint16_t kData = 3;

}  // namespace

UdpProgrammer::UdpProgrammer(ProgrammerModel& model, const std::string& address, std::uint16_t port)
    : model_(model) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("emulator socket");
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  // Either failure must close the socket here, because the destructor does not run when a
  // constructor throws.
  if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
      ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd_);
    throw std::runtime_error("emulator bind to " + address);
  }
  socklen_t length = sizeof local;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
  // Read back from the socket, since binding to port 0 lets the system pick one.
  port_ = ntohs(local.sin_port);
  thread_ = std::thread([this] { serve(); });
}

UdpProgrammer::~UdpProgrammer() {
  stop_ = true;
  // The thread uses fd_ until it ends, so the close has to wait for the join.
  thread_.join();
  ::close(fd_);
}

void UdpProgrammer::set_faults(const UdpFaults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
}

std::vector<std::vector<std::uint8_t>> UdpProgrammer::datagrams() const {
  std::lock_guard lock(mutex_);
  return datagrams_;
}

std::vector<std::string> UdpProgrammer::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void UdpProgrammer::note(std::string line) {
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(line));
}

void UdpProgrammer::serve() {
  // Larger than the biggest UDP payload, so no datagram is cut short.
  std::vector<std::uint8_t> buffer(65536);
  while (!stop_) {
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, kPollMs) <= 0) continue;
    sockaddr_in sender{};
    socklen_t sender_length = sizeof sender;
    ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender),
                             &sender_length);
    if (got < 0) continue;
    std::vector<std::uint8_t> datagram(buffer.begin(), buffer.begin() + got);
    {
      std::lock_guard lock(mutex_);
      datagrams_.push_back(datagram);
    }
    answer(datagram, &sender, sender_length);
  }
}

void UdpProgrammer::answer(const std::vector<std::uint8_t>& datagram, const void* sender,
                           unsigned sender_length) {
  if (datagram.size() < kRequestHeader) {
    note("ignored: datagram of " + std::to_string(datagram.size()) + " bytes");
    return;
  }
  const std::uint16_t type = be16_at(datagram, 0);
  // A repeated request is handled just like a first one: the model runs the command again, and no
  // earlier answer is replayed.
  if (type != kRequest && type != kRepeated) {
    note("ignored: message type " + std::to_string(type));
    return;
  }
  const std::uint16_t number = be16_at(datagram, 2);
  const std::uint8_t packet_type = datagram[4];
  bool send_ack = true, refuse = false, send_data = true;
  {
    std::lock_guard lock(mutex_);
    // Each counter drops by one per well-formed request, whatever the model then does. With
    // drop_acks and drop_data both at 1, the same request loses both answers.
    if (faults_.drop_acks > 0) --faults_.drop_acks, send_ack = false;
    if (faults_.refuse_next > 0) --faults_.refuse_next, refuse = true;
    if (faults_.drop_data > 0) --faults_.drop_data, send_data = false;
  }
  auto send = [&](const std::vector<std::uint8_t>& out) {
    ::sendto(fd_, out.data(), out.size(), 0, static_cast<const sockaddr*>(sender), sender_length);
  };
  const ProgrammerModel::Answer outcome =
      model_.handle(packet_type, std::span(datagram).subspan(kRequestHeader));
  // An unheard request gets not even an acknowledgement, unlike a reset, which is acknowledged but
  // has no data.
  if (!outcome.heard) return;
  const auto& payload = outcome.reply;
  if (send_ack) {
    std::vector<std::uint8_t> ack;
    // Refusing changes only this code; the command has already run and its data still follows.
    put_be16(ack, refuse ? kRefusedAck : kAccepted);
    put_be16(ack, number);
    send(ack);
  }
  if (!payload || !send_data) return;
  // Request 00 03 00 05 01 0B is acknowledged with 00 04 00 05, and its data starts 00 03 00 05 01
  // 00 before the payload.
  std::vector<std::uint8_t> reply;
  put_be16(reply, kData);
  put_be16(reply, number);
  reply.push_back(packet_type);
  reply.push_back(0);
  reply.insert(reply.end(), payload->begin(), payload->end());
  send(reply);
}

}  // namespace kvemu::sap
