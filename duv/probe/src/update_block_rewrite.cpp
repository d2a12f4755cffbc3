// Rewriting the USB probe's update block: the preparation (boot into the
// original firmware) and the rewrite itself, every step on a status line.
#include <initializer_list>
#include <string>
#include <vector>

#include "image_records.h"
#include "kv/kstring.h"
#include "kv/probe/firmware_image.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/probe/update_block.h"
#include "update_flow_state.h"

namespace kv::probe {
namespace {

using probe_detail::AddressRange;
using probe_detail::image_records;
using probe_detail::ImageRecord;
using probe_detail::in_logic_range;
using probe_detail::record_progress_line_due;
using probe_detail::reset_probe_link;
using probe_detail::start_record_progress;
using probe_detail::update_status_line;

// This code and the closing one are sent as they are, while the offsets below are added to the
// probe's command base. Each step that opens a write sequence closes it on failure too.
constexpr std::uint8_t kOpenWriteSequence = 133;
constexpr std::uint8_t kCloseWriteSequence = 134;
constexpr std::uint8_t kProgramOffset = 10;
constexpr std::uint8_t kErasePageOffset = 11;
constexpr std::uint8_t kEraseBlockOffset = 12;
constexpr std::uint32_t kPageEraseTimeoutMs = 2000;
constexpr int kPageEraseTries = 3;
// Holds the key in its high byte and the checksum in its low byte, which is how
// program_key_and_checksum compares it.
constexpr std::uint16_t kChecksumWord = 0x7FFE;
// Counts whole blocks only. The window size must be a multiple of the block size, or the tail
// would be neither programmed nor read back.
constexpr std::uint32_t kProgramBlocks = kUpdateWindowSize / kUpdateProgramBlock;

constexpr AddressRange kUpdateWindowRange{kUpdateWindowStart, kUpdateWindowSize};

std::uint8_t command_code(std::uint8_t offset) {
  return static_cast<std::uint8_t>(probe_update_command_base() + offset);
}

// Escape 7 and `bytes`, the last one through the 5000 ms exchange.
void control(std::initializer_list<std::uint8_t> bytes) {
  send_probe_byte(kProbeEscapeControl);
  // The list must hold at least one byte, since its last element is taken without a check.
  const std::uint8_t* last = bytes.end() - 1;
  for (const std::uint8_t* b = bytes.begin(); b != last; ++b) send_probe_byte(*b);
  send_last_probe_byte(*last);
}

// A zero status counts only while the link is good, because a failed receive delivers no real
// status. The status is read before the call, so the link check covers that receive as well.
bool status_good(std::uint16_t status) { return !probe_link_lost() && status == 0; }

// Carries one rewrite from erase to restart. image_ is the reference for all steps: it is what
// gets programmed, what the read-back must equal, and where the checksum and the expected version
// come from.
class UpdateBlockRewrite {
 public:
  explicit UpdateBlockRewrite(std::vector<ImageRecord> records) : records_(std::move(records)) {}

  bool run() {
    fill_from_image();
    // The chain stops at the first failing step. Verification comes before the key, so a block
    // that reads back wrong never gets one, and the restart happens only once key and checksum are
    // in place.
    return erase_pages() && erase_block() && program() && verify() && program_key_and_checksum() && restart();
  }

 private:
  // The image as programmed; the key and the checksum, the block's last two
  // bytes, are the update's own and written last.
  void fill_from_image() {
    // 0xFF is what erased flash reads as, so bytes that no record covers match the erased block
    // when the whole window is compared.
    image_.fill(0xFF);
    for (const ImageRecord& r : records_)
      if (kUpdateWindowRange.holds(r))
        std::copy(r.bytes.begin(), r.bytes.end(), image_.begin() + (r.address - kUpdateWindowStart));
    // Whatever the file holds at these two bytes is discarded, so program() leaves them erased and
    // verify() expects them that way.
    image_[kUpdateKeyAddress - kUpdateWindowStart] = 0xFF;
    image_[kUpdateKeyAddress - kUpdateWindowStart + 1] = 0xFF;
  }

  // Erases page by page and allows each page three tries. When the third fails, the write sequence
  // is closed, the last status is shown and the whole rewrite ends.
  bool erase_pages() {
    update_status_line("Erasing MCU Firmware \"update\" block ... ");
    control({kOpenWriteSequence});
    for (std::uint16_t page = kFirstUpdatePage; page <= kLastUpdatePage; ++page) {
      std::uint16_t status = 0;
      for (int attempt = 1; attempt <= kPageEraseTries; ++attempt) {
        send_probe_byte(kProbeEscapeControl);
        send_probe_byte(command_code(kErasePageOffset));
        send_probe_byte(static_cast<std::uint8_t>(page >> 8));
        // The last byte has its own 2000 ms time-out, since the reply comes only after the page
        // erase.
        send_last_probe_byte_timeout(static_cast<std::uint8_t>(page), kPageEraseTimeoutMs);
        status = RECV16();
        if (status_good(status)) break;
        if (attempt == kPageEraseTries) {
          control({kCloseWriteSequence});
          update_status_line("Flash Erase Failed. Result = $" + hex_word(status).str());
          return false;
        }
        // The error state is cleared and the link reset before the next try, so that the retry is
        // not judged by the failure before it.
        set_HS_ERROR(kHsGood);
        reset_probe_link();
      }
    }
    control({kCloseWriteSequence});
    update_status_line("Success.");
    return true;
  }

  // A single command with a single try: unlike the page erase, a bad status here ends the rewrite
  // at once.
  bool erase_block() {
    control({command_code(kEraseBlockOffset), 0, 64, 0, 15, 128, 0});
    if (!status_good(RECV16())) {
      update_status_line("Flash Erase Failed.");
      return false;
    }
    update_status_line("Flash Erase Success.");
    set_HS_ERROR(kHsGood);
    return true;
  }

  // Each command holds the code, a three-byte length and a three-byte address, both high byte
  // first, and then the data. The status is awaited after each block, so programming stops at the
  // first bad one.
  bool program() {
    control({kOpenWriteSequence});
    for (std::uint32_t n = 0; n < kProgramBlocks; ++n) {
      const std::uint32_t a = kUpdateWindowStart + kUpdateProgramBlock * n;
      send_probe_byte(kProbeEscapeControl);
      for (const std::uint8_t b :
           {command_code(kProgramOffset), std::uint8_t{0}, std::uint8_t{0},
            static_cast<std::uint8_t>(kUpdateProgramBlock), static_cast<std::uint8_t>(a >> 16),
            static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a)})
        send_probe_byte(b);
      const std::uint8_t* block = image_.data() + (a - kUpdateWindowStart);
      for (std::uint32_t i = 0; i + 1 < kUpdateProgramBlock; ++i) send_probe_byte(block[i]);
      // The final data byte goes through the last-byte call, which ends the command; the status
      // word can only be received after it.
      send_last_probe_byte(block[kUpdateProgramBlock - 1]);
      if (!status_good(RECV16())) {
        control({kCloseWriteSequence});
        update_status_line("Updating Tethra Firmware : ERROR!!!");
        return false;
      }
      update_status_line("Updating Tethra Firmware ...");
    }
    control({kCloseWriteSequence});
    update_status_line("Programming MCU Flash ... Success.");
    update_status_line("");
    return true;
  }

  // Reading uses the probe's own 16-bit addresses, so kProbeWindowOffset is taken off, whereas
  // erasing and programming use the image's addresses.
  void read_back(UpdateWindow& window) {
    window.fill(0xFF);
    for (std::uint32_t n = 0; n < kProgramBlocks; ++n)
      read_update_block(
          static_cast<std::uint16_t>(kUpdateWindowStart - kProbeWindowOffset + kUpdateProgramBlock * n),
          static_cast<std::uint8_t>(kUpdateProgramBlock), window.data() + kUpdateProgramBlock * n);
  }

  // Record by record, then the gaps between them: the block must read back as programmed.
  bool verify() {
    update_status_line("Verifying MCU Flash ... ");
    UpdateWindow read{};
    read_back(read);
    start_record_progress();
    for (const ImageRecord& r : records_) {
      // Records outside the window can be present, since image_fits_update_window admits logic
      // data for a kit probe. Their addresses would give offsets outside image_.
      if (!kUpdateWindowRange.holds(r)) continue;
      if (record_progress_line_due()) update_status_line("Verifying Firmware ...");
      const auto first = static_cast<std::ptrdiff_t>(r.address - kUpdateWindowStart);
      const auto last = first + static_cast<std::ptrdiff_t>(r.bytes.size());
      if (!std::equal(image_.begin() + first, image_.begin() + last, read.begin() + first)) {
        update_status_line("Verifying Firmware : ERROR!!!");
        return false;
      }
    }
    // The comparison of the whole window also covers the gaps and the two erased bytes at its end.
    // The link is checked too, because after a failed read the window does not show what the flash
    // holds.
    if (probe_link_lost() || read != image_) {
      update_status_line("Verifying Firmware : ERROR!!!");
      return false;
    }
    update_status_line("Verifying MCU Flash ... ");
    update_status_line("Success.");
    return true;
  }

  // The key goes in only with its checksum, in one two-byte write: a block
  // cut off before it has no key and reads as outdated at the next contact.
  // The checksum is the one of the image as programmed, so no reply of the
  // probe can change it.
  bool program_key_and_checksum() {
    // The key is set in a copy, and image_ stays as it was programmed. The checksum has to cover
    // the key, so it is computed only after the key is in the copy.
    UpdateWindow keyed = image_;
    keyed[kUpdateKeyAddress - kUpdateWindowStart] = kUpdateKey;
    const std::uint8_t crc = update_block_checksum(keyed);
    update_status_line("Calculating MCU checksum ...");
    update_status_line(" ($" + hex_byte(crc).str() + ") ... Success. ");
    update_status_line("Programming MCU key and checksum to flash ... ");
    const std::uint32_t a = kUpdateKeyAddress;
    control({kOpenWriteSequence});
    control({command_code(kProgramOffset), 0, 0, 2, static_cast<std::uint8_t>(a >> 16),
             static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a), kUpdateKey, crc});
    // The status is taken before the closing command goes out, as that command starts an exchange
    // of its own. Since it is judged only afterwards, a link lost while closing counts as a
    // failure too.
    const std::uint16_t status = RECV16();
    control({kCloseWriteSequence});
    if (!status_good(status)) {
      update_status_line("Failure.");
      return false;
    }
    update_status_line("Success.");
    update_status_line("Verifying MCU checksum in flash ... ");
    const std::uint16_t word = read_update_word(kChecksumWord);
    // Both bytes are checked in one word: with a checksum of 0x3C, the key must stand in the high
    // byte and 3C in the low byte.
    const bool good = !probe_link_lost() && word == (kUpdateKey << 8 | crc);
    update_status_line(good ? "Success." : "Failure.");
    return good;
  }

  // Boots the updated firmware and compares its version with the one in the image. Both are
  // numbers of the same form, such as 412 for "4.12", so they can be compared directly.
  bool restart() {
    update_status_line(" ");
    update_status_line("Resetting Tethra to updated firmware ... ");
    reset_probe_link();
    boot_probe_updated_firmware();
    const std::uint16_t running = read_probe_firmware_version();
    // Asked after the version read, so it covers both the boot and that read; running must not be
    // used before this check.
    if (probe_link_lost()) {
      update_status_line("Error. Check LPT/USB port, POWER, Connections.");
      return false;
    }
    // Only the firmware of the image running proves the update.
    const std::uint16_t expected = update_image_version(image_);
    if (running != expected) {
      update_status_line("Error. The probe runs firmware " + std::to_string(running) + ", not the image's " +
                         std::to_string(expected) + ".");
      return false;
    }
    update_status_line("Success.");
    update_status_line(rom_version_line());
    return true;
  }

  std::vector<ImageRecord> records_;
  UpdateWindow image_{};
};

}  // namespace

// Passes only if at least one record lies in the update window and no record lies in a forbidden
// place. Logic data is tolerated for a kit probe but does not count as firmware, so a file with
// logic data alone is refused. An empty record list is refused as well. The reason is set on each
// refusal.
bool image_fits_update_window(std::string& reason) {
  bool firmware = false;
  for (const ImageRecord& r : image_records()) {
    if (kUpdateWindowRange.holds(r)) {
      firmware = true;
      continue;
    }
    if (!(fx_kit_probe() && in_logic_range(r))) {
      reason = "data at $" + hex_long(r.address).str() + " lies outside the update block";
      return false;
    }
  }
  if (!firmware) reason = "no data for the update block";
  return firmware;
}

// Has to succeed before rewrite_usb_probe_update_block, which does not boot the original firmware
// itself.
bool prepare_usb_probe_update() {
  update_status_line("Booting Tethra to original firmware (please wait) ... ");
  // An error left over from earlier traffic would otherwise be taken for a failed boot at the
  // check below.
  set_HS_ERROR(kHsGood);
  reset_probe_link();
  boot_probe_original_firmware();
  if (probe_link_lost()) {
    update_status_line("Error. Check Port, Power, and Connections.");
    return false;
  }
  update_status_line("Success. Version is " + std::to_string(read_probe_firmware_version()) + ".");
  update_status_line(rom_version_line());
  return true;
}

bool rewrite_usb_probe_update_block() {
  std::string reason;
  // Checked before the first erase command, so an unsuitable file leaves the flash as it was. The
  // detailed reason is not shown here; callers that want it can call image_fits_update_window
  // themselves.
  if (!image_fits_update_window(reason)) {
    update_status_line("The Update File contains invalid data.");
    return false;
  }
  return UpdateBlockRewrite(image_records()).run();
}

}  // namespace kv::probe
