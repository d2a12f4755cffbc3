// A stand-alone programmer as its host sees it: the answers to the
// programmer's own command set, keyed by packet type and command byte.
// Thread-safe: the line servers call it from their threads while a test
// reads what it received.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kvemu/sap/programmer_command_set.h"
#include "kvemu/sap/programmer_firmware.h"

namespace kvemu::sap {

struct ProgrammerConfig {
  std::string identification = "Kelvane Halberd-12 emulated programmer";
  std::string firmware_version = "Firmware 7.42 (emulator)";
  std::string fpga_version = "Logic 3.1";
  std::string fpga_update_version = "Logic 3.2";
  std::string fpga_status = "Logic update completed successfully";
  std::string architecture = "ARM Cortex-M";
  std::string image_name = "main image";
  std::uint32_t duration_10_seconds = 93784;   // 1 day 2 h 3 min
  std::uint32_t duration_11_seconds = 777600;  // 9 days
  std::array<std::uint8_t, 6> mac{0x02, 0x4B, 0x56, 0x00, 0x1A, 0xF3};
  std::uint8_t status_byte = 1;
  std::array<std::uint32_t, 16> words{};
  // How much of the device words' 64 bytes a read gets (fewer: cut short).
  std::size_t words_reply_bytes = 64;
  std::uint32_t manufacturing_first = 0x00010203;
  std::uint32_t manufacturing_second = 0xA0B0C0D0;
  std::string device_name = "Halberd-Emu";
  std::int32_t device_type = 12;
  // Requests left unanswered after a reset before the programmer is back;
  // a negative count: it never comes back.
  int silent_requests_after_reset = 2;
  // Requests left unanswered while the programmer starts up.
  int silent_requests_at_start = 0;
};

struct ReceivedRequest {
  std::uint8_t packet_type = 0;
  std::vector<std::uint8_t> command;
};

// Packets of a packet type that a device behind the programmer answers
// (a background-debug probe's commands): the reply as the device gives it.
class PacketTypeHandler {
 public:
  virtual ~PacketTypeHandler() = default;
  virtual std::optional<std::vector<std::uint8_t>> handle(std::uint8_t packet_type,
                                                          std::span<const std::uint8_t> packet) = 0;
};

class ProgrammerModel {
 public:
  static constexpr std::uint32_t kFlashBase = 0x00000000;
  static constexpr std::size_t kFlashSize = 0x20000;
  static constexpr std::size_t kEraseBlockSize = 0x1000;

  explicit ProgrammerModel(ProgrammerConfig config = {});

  // Told the 1-based number of each request as it arrives, before it is
  // answered (a process of its own may end or stop itself there).
  using RequestHook = std::function<void(int number)>;
  void set_request_hook(RequestHook hook);

  struct Answer {
    bool heard = true;  // false while the programmer restarts or is gone
    std::optional<std::vector<std::uint8_t>> reply;
  };
  Answer handle(std::uint8_t packet_type, std::span<const std::uint8_t> command);

  // The device-information text that the programmer reports.
  std::string device_info_text() const;
  std::vector<ReceivedRequest> requests() const;
  void clear_requests();
  std::vector<std::uint8_t> flash(std::uint32_t address, std::size_t length) const;
  std::uint16_t shift_speed() const;
  int resets() const;
  void set_config(const ProgrammerConfig& config);
  // From now on packets of `packet_type` go to `handler`.
  void attach(std::uint8_t packet_type, std::shared_ptr<PacketTypeHandler> handler);
  // From now on the firmware store answers its commands (and learns of resets).
  void attach_firmware(std::shared_ptr<ProgrammerFirmware> firmware);
  // The rest of the command table (settings, memory card, downloads, link echo, busy state).
  ProgrammerCommandSet& command_set() { return command_set_; }

 private:
  std::string compose_device_info() const;
  std::optional<std::vector<std::uint8_t>> answer_query(std::uint8_t command,
                                                        std::span<const std::uint8_t> params);
  std::optional<std::vector<std::uint8_t>> answer_control(std::uint8_t command,
                                                          std::span<const std::uint8_t> params);

  mutable std::mutex mutex_;
  ProgrammerConfig config_;
  std::map<std::uint8_t, std::shared_ptr<PacketTypeHandler>> handlers_;
  std::shared_ptr<ProgrammerFirmware> firmware_;
  ProgrammerCommandSet command_set_;
  std::vector<std::uint8_t> flash_;
  std::vector<ReceivedRequest> requests_;
  std::uint16_t shift_speed_ = 0;
  int resets_ = 0;
  int silent_left_ = 0;
  bool gone_ = false;
  RequestHook request_hook_;
};

}  // namespace kvemu::sap
