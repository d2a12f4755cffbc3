// The background-debug USB probe's own commands, as its firmware reads
// them. Escape 7 and a sub-code for the probe's controls; the older cable
// memory commands have none (4: read n bytes, 2: write one word). What it
// answers:
//
//   7, 0, delay (2), kHz (3), divider bits 23..16, 7..0
//                         the background-debug speed; the delay count comes back as one word
//   7, 1, time hi, lo     a SYNC request; with firmware 3.30 and later five words
//                         (timer Hz high and low word, start and end count of a 16-bit
//                         timer, its wraps in bits 14..8, 0xFFFF when the target gave no
//                         pulse), before that one word (the pulse in 1.6 MHz ticks)
//   7, 2                  the target supply reading, one word (reading in the high byte)
//   7, 3, type            the target type
//   7, 4, a-1 hi, lo, data...  bytes from address a, as WRITE_HX a-1 and WRITE_NEXT
//   7, 5, a-1 hi, lo, n hi, lo n bytes from address a, as WRITE_HX a-1 and READ_NEXT
//                         (both put the target's HX back afterwards)
//   7, 19, delay hi, lo   resets the target holding the background line low
//   7, 24, as 7, 0        resets the target so, then sets the speed; one word as 7, 0
//   1, as 7, 0            the same without the escape (probes outside the USB driver kit)
//   7, 32 / 7, 33         an on-board probe switches the target's supply off / on
//   7, 6                  the reset line, one word: low byte bit 7 line high, bit 6 a reset occurred
//   7, 7, 0 / 255         background line low / released
//   7, 9                  clears the reset-occurred latch
//   7, 16 + offset        switches to the updated firmware
//   7, 21 + offset        the upgrade CRC-8, one word (CRC in the low byte)
//   7, 48                 starts the programmer link
//   7, 29, pairs...       a BDC script for the attached target: (0, b) sends b,
//                         (7, 0) takes a reply byte, a lone 0xFF ends a memory
//                         access, (2, b) sends b as a command's last byte and then
//                         holds the background line low; the replies of the script's commands
//   7, 34 / 7, 35, code   target power off / on with a voltage code
//   7, 162, image code    with extended firmware: the image's version as two words, and
//                         the image's text when it has one
//   7, 163                one flag byte
//   4, addr hi, lo, n     n bytes of the probe's memory (version blocks, cable words)
//   2, addr hi, lo, hi, lo  one word into the probe's memory
//
// Anything else gets no answer at all. The reply forms differ by the way the
// probe is reached: BdmUsbProbe puts the 0xEE acknowledge first, the
// programmer's packets (bdm_programmer_packets.h) put it last.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kvemu/bdm/bdm_target.h"
#include "kvemu/framed_usb_device.h"
#include "kvemu/probe/probe_memory.h"

namespace kvemu::bdm {

inline constexpr std::uint8_t kProbeAcknowledge = 0xEE;

struct BdmProbeConfig {
  std::uint8_t supply_reading = 0xA8;
  bool extended_firmware = false;
  std::map<std::uint8_t, std::uint32_t> image_versions{{2, 417}, {4, 512}};
  // Text after an image's version ("second,name"), by image code.
  std::map<std::uint8_t, std::string> image_texts{};
  std::uint8_t probe_flag = 0;
  std::string_view interface_version = "4.17";
  // The counting frequency of the SYNC timer of the newer firmware.
  std::uint32_t sync_timer_hz = 24'000'000;
  std::uint16_t sync_start_count = 0x0100;
  // 128 on the universal probes.
  std::uint8_t command_offset = 0;
  std::uint8_t upgrade_crc8 = 0x5C;
  bool reset_line_high = true;
  bool reset_occurred = false;
};

// The timing values of the last speed command.
struct BdmProbeSpeed {
  std::uint16_t io_delay = 0;
  std::uint32_t khz = 0;
  std::uint32_t divider = 0;  // bits 15..8 are not sent
};

class BdmProbe {
 public:
  explicit BdmProbe(BdmProbeConfig config = {});

  // The reply data of one packet; nothing: the probe does not answer.
  std::optional<std::vector<std::uint8_t>> answer(std::span<const std::uint8_t> packet);

  // The target behind the probe's background-debug line; without one the
  // probe answers no script.
  void attach_target(BdmTarget& target) { target_ = &target; }

  ProbeMemory& memory() { return memory_; }
  BdmProbeConfig& config() { return config_; }

  struct Observed {
    std::optional<std::uint8_t> target_type;
    std::optional<bool> background_line_low;
    std::optional<std::uint8_t> target_power;  // the voltage code while on
    std::optional<BdmProbeSpeed> speed;
    std::vector<std::uint16_t> sync_times;    // the argument of every SYNC request
    std::vector<std::uint16_t> reset_delays;  // the delay of every 7, 19
    int speed_resets = 0;                     // 7, 24 and 1
    int on_board_power_cycles = 0;            // 7, 32 and 7, 33 each count
    bool switched_firmware = false;
    bool programmer_link_started = false;
    std::vector<std::vector<std::uint8_t>> packets;  // every packet, answered or not
    int unanswered = 0;
  };
  const Observed& observed() const { return observed_; }

 private:
  using Reply = std::optional<std::vector<std::uint8_t>>;
  Reply control(std::span<const std::uint8_t> command);
  Reply control_with(std::uint8_t sub_code, std::span<const std::uint8_t> arguments);
  Reply memory_read(std::span<const std::uint8_t> arguments);
  Reply memory_write(std::span<const std::uint8_t> arguments);
  Reply script(std::span<const std::uint8_t> pairs);
  Reply set_speed(std::span<const std::uint8_t> arguments);
  Reply sync(std::span<const std::uint8_t> arguments);
  Reply block_write(std::span<const std::uint8_t> arguments);
  Reply block_read(std::span<const std::uint8_t> arguments);
  Reply reset_with_speed(std::span<const std::uint8_t> arguments);
  void reset_holding_background_line();
  // The supply switch (7, 34 / 35, 7, 32 / 33): power-on resets the target
  // with the background line as it is.
  void switch_target_power(bool on);
  bool has_new_sync_reply() const;

  BdmProbeConfig config_;
  ProbeMemory memory_;
  BdmTarget* target_ = nullptr;
  Observed observed_;
};

// The probe behind a framed USB device: 0xEE, then the reply data.
class BdmUsbProbe : public FramePayloadHandler {
 public:
  explicit BdmUsbProbe(BdmProbe& probe) : probe_(probe) {}
  std::optional<std::vector<std::uint8_t>> handle_request(std::span<const std::uint8_t> payload) override;

  // Fault: the next n replies carry this byte in place of the acknowledge.
  void corrupt_acknowledges(int n, std::uint8_t byte = 0x00) {
    corrupted_ = n;
    corrupt_byte_ = byte;
  }
  // Fault: after `passed` whole replies, the next n lose their last data byte.
  void cut_replies(int n, int passed = 0) {
    cut_ = n;
    uncut_ = passed;
  }

 private:
  BdmProbe& probe_;
  int corrupted_ = 0;
  std::uint8_t corrupt_byte_ = 0;
  int cut_ = 0;
  int uncut_ = 0;
};

// A background-debug USB probe of the maker on the bus: it answers the
// identification request with `identification` and every other request
// through `probe` (none: no answer).
std::shared_ptr<FramedUsbDevice> make_bdm_usb_device(const std::string& identification,
                                                     std::shared_ptr<BdmUsbProbe> probe = nullptr);

}  // namespace kvemu::bdm
