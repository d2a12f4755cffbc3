// The background-debug USB probe's own commands, as its firmware reads
// them. Escape 7 and a sub-code for the probe's controls; the older cable
// memory commands have none (4: read n bytes, 2: write one word). What it
// answers:
//
//   7, 2                  the target supply reading, one word (reading in the high byte)
//   7, 3, type            the target type
//   7, 7, 0 / 255         background line low / released
//   7, 29, pairs...       a BDC script for the attached target: (0, b) sends b,
//                         (7, 0) takes a reply byte, a lone 0xFF ends a memory
//                         access; the replies of the script's commands
//   7, 34 / 7, 35, code   target power off / on with a voltage code
//   7, 162, image code    with extended firmware: the image's version as two words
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
  std::uint8_t probe_flag = 0;
  std::string_view interface_version = "4.17";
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
    std::optional<std::uint8_t> target_power;        // the voltage code while on
    std::vector<std::vector<std::uint8_t>> packets;  // every packet, answered or not
    int unanswered = 0;
  };
  const Observed& observed() const { return observed_; }

 private:
  using Reply = std::optional<std::vector<std::uint8_t>>;
  Reply control(std::span<const std::uint8_t> command);
  Reply memory_read(std::span<const std::uint8_t> arguments);
  Reply memory_write(std::span<const std::uint8_t> arguments);
  Reply script(std::span<const std::uint8_t> pairs);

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
  // Fault: the next n replies lose their last data byte.
  void cut_replies(int n) { cut_ = n; }

 private:
  BdmProbe& probe_;
  int corrupted_ = 0;
  std::uint8_t corrupt_byte_ = 0;
  int cut_ = 0;
};

// A background-debug USB probe of the maker on the bus: it answers the
// identification request with `identification` and every other request
// through `probe` (none: no answer).
std::shared_ptr<FramedUsbDevice> make_bdm_usb_device(const std::string& identification,
                                                     std::shared_ptr<BdmUsbProbe> probe = nullptr);

}  // namespace kvemu::bdm
