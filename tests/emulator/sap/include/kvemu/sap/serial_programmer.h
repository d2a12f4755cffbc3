// The serial side of an emulated programmer on a pseudo-terminal. Requests
// arrive framed (length, packet type, command, CRC-8); a frame with a bad
// CRC is ignored with a line in log(). Replies go back as a length byte and
// the bytes, or 0, a 16-bit length and the bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvemu/sap/programmer_model.h"

namespace kvemu::sap {

enum class SerialReplyForm {
  normal,     // short form up to 255 bytes
  long_form,  // always 0 and a 16-bit length
  oversized,  // announces and sends 9000 bytes, whatever the request
  silent,     // never answers
};

class SerialProgrammer {
 public:
  explicit SerialProgrammer(ProgrammerModel& model);
  ~SerialProgrammer();
  SerialProgrammer(const SerialProgrammer&) = delete;
  SerialProgrammer& operator=(const SerialProgrammer&) = delete;

  // The terminal the host opens.
  const std::string& device_path() const { return device_path_; }
  void set_reply_form(SerialReplyForm form);
  // Every byte the host sent, in order.
  std::vector<std::uint8_t> bytes_received() const;
  std::vector<std::string> log() const;

  static constexpr std::size_t kOversizedReply = 9000;

 private:
  void serve();
  void take(std::uint8_t byte);
  void answer(std::uint8_t packet_type, const std::vector<std::uint8_t>& command);
  void write_all(const std::vector<std::uint8_t>& bytes);

  ProgrammerModel& model_;
  int master_ = -1;
  int slave_ = -1;  // held so the terminal stays up between host opens
  std::string device_path_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  SerialReplyForm form_ = SerialReplyForm::normal;
  std::vector<std::uint8_t> received_;
  std::vector<std::uint8_t> frame_;
  std::vector<std::string> log_;
  std::thread thread_;
};

}  // namespace kvemu::sap
