// One boot region rewritten: the region's checksum erased and the probe
// restarted into its bootloader, the region erased and blank-checked, the
// image written block by block, the checksum block behind it, and the probe
// restarted on the new firmware. The image is checked whole before the
// first erase.
#include <string>
#include <vector>

#include "image_records.h"
#include "kv/kstring.h"
#include "kv/probe/boot_regions.h"
#include "kv/probe/firmware_image.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_logic.h"
#include "kv/probe/probe_protocol.h"
#include "kv/probe/programmer_update.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"
#include "update_flow_state.h"

using kv::transport::TransportKind;

namespace kv::probe {
namespace {

using probe_detail::AddressRange;
using probe_detail::ImageRecord;
using probe_detail::update_flow_state;
using probe_detail::update_status_line;

constexpr std::uint32_t kUsbRegionStart = 0x60000;
constexpr std::uint32_t kProgrammerRegionStart = 0x88000;
// Exclusive end of the USB and programmer windows, which are therefore 0x98000 and 0x70000 bytes
// long, and the address of the checksum block behind them.
constexpr std::uint32_t kChecksumBlock = 0xF8000;
constexpr std::uint32_t kApplicationStart = 0x8000000;
constexpr std::uint32_t kApplicationEnd = 0x81F8000;
// Passed to the erase command in place of an address when the programmer's application checksum is
// erased.
constexpr std::uint32_t kApplicationChecksumMark = 1;
constexpr std::uint32_t kSectorSize = 4096;
constexpr std::uint32_t kRebootWaitMs = 7500;
constexpr std::uint32_t kFinalRebootWaitMs = 20000;

std::string_view region_name(std::uint8_t kind) {
  if (kind == kProgrammerBootstrap) return "Bootstrap";
  if (kind == kUsbApplication || kind == kProgrammerApplication) return "Application";
  return "Bootloader";
}

// Pads the minor part to two digits: 905 gives "9.05" and 916 gives "9.16".
std::string version_text(std::uint32_t version) {
  const std::uint32_t minor = version % 100;
  return std::to_string(version / 100) + "." + (minor < 10 ? "0" : "") + std::to_string(minor);
}

// Carries one update from image to restart. Loading fills buffer_ with the whole window, index 0
// being window_.first, and sets size_ to the distance from there to the end of the last record;
// programming and the checksum both work from these two, so neither may run before a successful
// load.
class BootRegionUpdate {
 public:
  explicit BootRegionUpdate(std::uint8_t kind)
      : kind_(kind),
        usb_(probe_transport_kind() == TransportKind::usb_probe),
        region_start_(usb_ ? kUsbRegionStart : kProgrammerRegionStart),
        window_(kind == kProgrammerApplication
                    ? AddressRange{kApplicationStart, kApplicationEnd - kApplicationStart}
                    : AddressRange{region_start_, kChecksumBlock - region_start_}),
        name_(region_name(kind)) {}

  // The order matters: nothing is erased until the image has passed, the old checksum goes before
  // the region is touched, and the new one is written only after region and logic are done. A run
  // that stops in between therefore does not put a checksum on a partly written region.
  bool run() {
    show_start_notice();
    if (!load_and_check_image()) return fail();
    update_status_line("Successfully found " + update_flow_state().latest.path.str());
    update_status_line("Erasing internal application checksum ... ");
    erase_checksum();
    if (restarts_before_writing() && !restart(kRebootWaitMs)) return fail();
    // The programmer's application skips both steps and also the checksum block below; for it
    // every block is written, even one that is all 0xFF.
    if (kind_ != kProgrammerApplication && !(erase_region() && blank_check())) return fail();
    if (!program()) return fail();
    // The logic records that loading let pass are dealt with here, after the region itself. The
    // query's result (0, 1 or 2) tells the logic update which run mode the probe reports.
    if (usb_ && kind_ == kUsbApplication && fx_kit_probe() && !update_probe_logic(query_probe_run_mode()))
      return fail();
    if (kind_ != kProgrammerApplication && !write_checksum_block()) return fail();
    if (!restart(kFinalRebootWaitMs)) return fail();
    update_status_line(" ");
    update_status_line("All steps completed successfully.");
    probe_detail::report_update_success();
    return true;
  }

 private:
  static bool fail() {
    probe_detail::report_update_failure();
    return false;
  }

  bool restarts_before_writing() const {
    return kind_ != kProgrammerBootstrap && kind_ != kProgrammerApplication;
  }

  void show_start_notice() {
    auto& s = update_flow_state();
    s.original_text = "";
    s.current_text =
        version_text(read_extended_version_number(static_cast<Universal_Framework_Section>(kind_)));
    s.update_text = version_text(s.latest.version);
    probe_detail::show_old_firmware_notice(name_);
    update_status_line(probe_detail::kUpdateBannerLine);
    update_status_line(" ");
  }

  // Every record must lie in the region's window, or be the logic an FX
  // probe's application image carries; nothing else may be dropped.
  bool load_and_check_image() {
    const std::string path = update_flow_state().latest.path.str();
    update_status_line("Loading srec from " + path);
    if (!load_image_file(path, ImageMode::firmware)) {
      update_status_line("Cant find Update file.");
      return false;
    }
    // Gaps between records stay 0xFF, the value of erased flash, so a block lying wholly in a gap
    // can be skipped and a USB probe's checksum covers gaps as they read back.
    buffer_.assign(window_.size, 0xFF);
    std::uint64_t end = window_.first;
    for (const ImageRecord& r : probe_detail::image_records()) {
      if (window_.holds(r)) {
        std::copy(r.bytes.begin(), r.bytes.end(), buffer_.begin() + (r.address - window_.first));
        // The highest end counts, so records may come in any order. For a USB probe, a last record
        // at 0x60100 to 0x6017F gives an end of 0x60180 and a size_ of 0x180.
        end = std::max(end, r.end());
        continue;
      }
      if (kind_ == kUsbApplication && fx_kit_probe() && probe_detail::in_logic_range(r)) continue;
      update_status_line("The Update File contains invalid data.");
      update_status_line("Data at $" + hex_long(r.address).str() + " lies outside the " + std::string(name_) +
                         " region.");
      return false;
    }
    // The end has not moved, so no record put data into the window; an image holding only logic
    // records ends here too.
    if (end == window_.first) {
      update_status_line("ERROR - No data to program!");
      return false;
    }
    set_image_end_address(static_cast<std::uint32_t>(end));
    size_ = static_cast<std::uint32_t>(end - window_.first);
    return true;
  }

  void erase_checksum() {
    begin_boot_region_session();
    erase_boot_region(kind_, kind_ == kProgrammerApplication ? kApplicationChecksumMark : kChecksumBlock);
    end_boot_region_session();
  }

  bool restart(std::uint32_t timeout_ms) {
    update_status_line("Rebooting ... ");
    if (wait_for_probe_restart(timeout_ms)) return true;
    update_status_line("Error rebooting.");
    return false;
  }

  // Erases sector by sector inside one session, from the region's start to the sector at 0xF7000:
  // 152 sectors for a USB probe, 112 for a programmer. The checksum block is not among them, as
  // erase_checksum has dealt with it.
  bool erase_region() {
    update_status_line("Erasing " + std::string(name_) + " region ... ");
    begin_boot_region_session();
    bool erased = true;
    for (std::uint32_t a = region_start_; a < kChecksumBlock - 1; a += kSectorSize)
      erased = erase_boot_region(kind_, a) && erased;
    end_boot_region_session();
    return erased || link_error();
  }

  // The result is always false, which lets a caller write "erased || link_error()" to report and
  // fail in one expression.
  bool link_error() const {
    update_status_line("Error. Check Port, Power, and Connections.");
    return false;
  }

  bool blank_check() {
    update_status_line("Blank checking " + std::string(name_) + " region ... ");
    if (blank_check_boot_region(kChecksumBlock - region_start_, region_start_)) return true;
    update_status_line("Error during blank check.");
    return false;
  }

  bool program() {
    update_status_line("Programming " + std::string(name_) + " firmware ...");
    probe_detail::start_record_progress();
    begin_boot_region_session();
    // Blocks are as large as a whole packet, so write_boot_region_block splits each again to make
    // room for the command bytes. With 1000 image bytes and a packet size of 512 there are 2
    // blocks, each sent as 499 and 13 bytes.
    const std::uint32_t p = max_probe_packet_size();
    const std::uint32_t blocks = size_ / p + (size_ % p != 0 ? 1 : 0);
    for (std::uint32_t i = 0; i < blocks; ++i) {
      const std::size_t at = std::size_t{i} * p;
      // Only the window's end shortens a block, not the image's: the last block carries the 0xFF
      // fill behind the image.
      const auto block = std::span(buffer_).subspan(at, std::min<std::size_t>(p, buffer_.size() - at));
      if (!boot_block_needs_writing(kind_, block)) continue;
      if (!write_boot_region_block(kind_, block, static_cast<std::uint32_t>(window_.first + at)) ||
          !hs_error_good()) {
        update_status_line("Programming " + std::string(name_) + " firmware : ERROR!!!");
        // The session is ended on the failure path as well, so that each begin has its end.
        end_boot_region_session();
        return false;
      }
    }
    end_boot_region_session();
    return true;
  }

  // A USB probe checks its whole window, gaps as 0xFF; a programmer the image's bytes.
  std::uint32_t checksum() const {
    const auto covered = usb_ ? std::span(buffer_) : std::span(buffer_).first(size_);
    return programmer_crc32(covered);
  }

  bool write_checksum_block() {
    std::vector<std::uint8_t> block;
    // Eight bytes, the CRC and then size_, each least significant byte first, unlike the
    // big-endian numbers in the commands: a size_ of 0x180 is stored as 80 01 00 00.
    for (const std::uint32_t word : {checksum(), size_})
      for (int shift = 0; shift < 32; shift += 8) block.push_back(static_cast<std::uint8_t>(word >> shift));
    begin_boot_region_session();
    const bool written = write_boot_region_block(kind_, block, kChecksumBlock) && hs_error_good();
    end_boot_region_session();
    if (!written) update_status_line("Programming " + std::string(name_) + " firmware : ERROR!!!");
    return written;
  }

  // Members are initialised in the order declared here: region_start_ needs usb_, and window_
  // needs region_start_. Reordering them would make the constructor read values not yet set.
  std::uint8_t kind_;
  bool usb_;
  std::uint32_t region_start_;
  AddressRange window_;
  std::string_view name_;
  std::vector<std::uint8_t> buffer_;
  std::uint32_t size_ = 0;
};

}  // namespace

bool update_boot_region(std::uint8_t kind) {
  if (update_flow_state().latest.version == 0) return false;
  // Relies on the kinds being numbered without other meanings between these two. This refusal and
  // the one above return false without a status line or failure report.
  if (kind < kUsbBootloader || kind > kProgrammerApplication) return false;
  return BootRegionUpdate(kind).run();
}

}  // namespace kv::probe
