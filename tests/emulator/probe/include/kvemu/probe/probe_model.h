// The emulated USB probe behind a FramedUsbDevice: it decodes the command
// bytes of each request (escape 7 probe control, escape 4 probe memory),
// answers with the 0xEE acknowledge and the reply data (a command batch
// with one acknowledge per command it ran), and keeps the
// state those commands set. The firmware-update commands go to its
// UpdateBlockFirmware; shift packets, data-register writes and the
// sub-commands it does not know itself go to a ShiftEngine.
//
//   auto device = std::make_shared<kvemu::FramedUsbDevice>(config);
//   auto probe = std::make_shared<kvemu::ProbeModel>();
//   device->set_payload_handler(probe);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kvemu/framed_usb_device.h"
#include "kvemu/probe/boot_region_firmware.h"
#include "kvemu/probe/logic_device.h"
#include "kvemu/probe/probe_memory.h"
#include "kvemu/probe/probe_model_config.h"
#include "kvemu/probe/shift_engine.h"
#include "kvemu/probe/update_block_firmware.h"

namespace kvemu {

class ProbeModel : public FramePayloadHandler {
 public:
  explicit ProbeModel(ProbeModelConfig config = {});

  std::optional<std::vector<std::uint8_t>> handle_request(std::span<const std::uint8_t> payload) override;

  void set_shift_engine(std::shared_ptr<ShiftEngine> engine) { engine_ = std::move(engine); }
  ProbeMemory& memory() { return memory_; }
  UpdateBlockFirmware& firmware() { return firmware_; }
  // The boot regions answer while the probe runs the extended firmware.
  BootRegionFirmware& boot_regions() { return boot_regions_; }
  // The logic device of an FX probe, reached by the logic shift programs.
  void attach_logic_device(std::shared_ptr<LogicDevice> device) { logic_ = std::move(device); }
  // Called when the probe restarts (make_usb_probe takes it off the bus for a while).
  void set_restart_listener(std::function<void()> listener) { restart_listener_ = std::move(listener); }
  ProbeModelConfig& config() { return config_; }

  // Faults: the next n replies come without their 0xEE; bytes appended to
  // the next reply that no command asked for.
  void drop_acknowledges(int n) { dropped_acknowledges_ = n; }
  void add_stray_bytes(std::vector<std::uint8_t> bytes) { stray_bytes_ = std::move(bytes); }
  // The loop-back echo's byte `index` (0-based, counted over every echoed byte from now on) comes back wrong.
  void corrupt_loopback_byte(std::size_t index) {
    loopback_fault_ = index;
    loopback_echoed_ = 0;
  }
  // Exchanges are the requests that reach the probe, counted (0-based) over
  // its life. The reply to exchange n comes back with its last byte flipped.
  void corrupt_reply_at(std::size_t n) { corrupted_exchange_ = n; }
  // The probe is pulled at exchange n: that request and every later one find nobody.
  void pull_at(std::size_t n) { pulled_from_ = n; }
  // Plugged in again: the faults are gone and the probe starts on the
  // firmware its update block gives it.
  void replug();

  struct Observed {
    std::optional<bool> swd;  // the last mode select that took effect
    std::optional<std::uint8_t> speed;
    bool power_on = false;
    std::uint8_t power_code = 0;
    std::optional<std::uint8_t> data_register;
    std::optional<std::uint8_t> control_register;
    int switched_to_updated_firmware = 0;
    int closed = 0;
    int commands = 0;
    int loopback_blocks = 0;
    int unknown_commands = 0;
    std::vector<std::vector<std::uint8_t>> checked_blocks;  // answered with their XOR
    std::vector<std::size_t> batches;                       // commands of each batch taken
    std::vector<std::vector<std::uint8_t>> exchanges;       // the request of each exchange
  };
  const Observed& observed() const { return observed_; }
  // Bounds the list of batches (kvemu/record_list.h).
  void set_record_limit(std::size_t entries) { record_limit_ = entries; }

 private:
  using Reply = std::optional<std::vector<std::uint8_t>>;
  Reply run_command(std::span<const std::uint8_t> payload);
  Reply run_batch(std::span<const std::uint8_t> args);
  Reply control_command(std::span<const std::uint8_t> command);
  Reply memory_read(std::span<const std::uint8_t> command);
  Reply memory_write(std::span<const std::uint8_t> command);
  Reply logic_program(std::span<const std::uint8_t> args, bool scrambled);
  Reply extended_firmware_command(std::uint8_t sub, std::span<const std::uint8_t> args);
  Reply finish(Reply reply);
  Reply loopback(std::span<const std::uint8_t> args);

  ProbeModelConfig config_;
  ProbeMemory memory_;
  UpdateBlockFirmware firmware_{memory_};
  BootRegionFirmware boot_regions_{config_};
  std::shared_ptr<LogicDevice> logic_;
  std::function<void()> restart_listener_;
  std::shared_ptr<ShiftEngine> engine_;
  int dropped_acknowledges_ = 0;
  std::vector<std::uint8_t> stray_bytes_;
  std::optional<std::size_t> loopback_fault_;
  std::size_t loopback_echoed_ = 0;
  std::optional<std::size_t> corrupted_exchange_;
  std::optional<std::size_t> pulled_from_;
  Observed observed_;
  std::size_t record_limit_ = 0;
};

}  // namespace kvemu
