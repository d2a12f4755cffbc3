// The network side of an emulated programmer: a UDP server that answers
// each request with an acknowledgement (type 4, or 6 when told to refuse)
// and then the data reply (type 3, the request number, two header bytes,
// the payload). Bad datagrams are ignored with a line in log().
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvemu/sap/programmer_model.h"

namespace kvemu::sap {

struct UdpFaults {
  int refuse_next = 0;  // acknowledge with type 6, and still send the data reply
  int drop_acks = 0;    // no acknowledgement for the next requests
  int drop_data = 0;    // no data reply for the next requests
};

class UdpProgrammer {
 public:
  // Binds address:port (port 0: a free one) and starts answering.
  UdpProgrammer(ProgrammerModel& model, const std::string& address = "127.0.0.1", std::uint16_t port = 0);
  ~UdpProgrammer();
  UdpProgrammer(const UdpProgrammer&) = delete;
  UdpProgrammer& operator=(const UdpProgrammer&) = delete;

  std::uint16_t port() const { return port_; }
  void set_faults(const UdpFaults& faults);
  // Every datagram received, as received.
  std::vector<std::vector<std::uint8_t>> datagrams() const;
  std::vector<std::string> log() const;

 private:
  void serve();
  void answer(const std::vector<std::uint8_t>& datagram, const void* sender, unsigned sender_length);
  void note(std::string line);

  ProgrammerModel& model_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  UdpFaults faults_;
  std::vector<std::vector<std::uint8_t>> datagrams_;
  std::vector<std::string> log_;
  std::thread thread_;
};

}  // namespace kvemu::sap
