// The two kernels of the kernel path: the intermediate kernel in the main
// area, which the programmer runs while the primary kernel is rewritten, and
// the primary kernel, after which the main area is marked empty so that the
// programmer starts the primary kernel.
#include <string>

#include "kv/probe/programmer_update.h"
#include "kv/sap/sap_commands.h"
#include "kv/trace_log.h"
#include "programmer_steps.h"
#include "update_flow_state.h"

namespace kv::probe::probe_detail {
namespace {

// Lock numbers and block numbers are separate series: lock 4 opens the main area, whose blocks are
// numbered from 16.
constexpr std::uint8_t kIntermediateKernelLock = 3;
constexpr std::uint8_t kPrimaryKernelLock = 2;
constexpr std::uint8_t kMainAreaLock = 4;
constexpr std::uint8_t kFirstMainBlock = 16;
constexpr std::uint8_t kLastMainBlock = 22;
constexpr std::uint8_t kFirstPrimaryBlock = 8;
constexpr std::uint8_t kLastPrimaryBlock = 14;
constexpr std::uint8_t kMainTrailerBlock = 23;
constexpr std::uint32_t kMainTrailer = 0xF010FFF8;
constexpr std::uint32_t kPrimaryStart = 0xF0010000;
constexpr std::uint32_t kPrimaryTrailer = 0xF003FFF8;
// Count 1 and CRC 1: no image in the main area, the programmer starts the primary kernel.
const std::vector<std::uint8_t> kEmptyMainAreaMark{0, 0, 0, 1, 0, 0, 0, 1};

// Adds the area's start, whereas addresses for the main area are moved by a subtraction: $2000
// lands at $F0012000.
std::uint32_t primary_device_address(std::uint32_t image_address) { return kPrimaryStart + image_address; }

// Holds what differs between the two kernels, so that loading and programming share one code path;
// device_of turns a record's address into the programmer's.
struct KernelSteps {
  bool primary;
  std::string_view erasing;
  std::string_view programming;
  std::string_view progress;
  std::uint32_t (*device_of)(std::uint32_t);
  std::uint32_t trailer;
};

constexpr KernelSteps kMainKernel{false,
                                  "Erasing main kernel firmware block...  ",
                                  "Programming kernel firmware...  ",
                                  "Updating main firmware ...",
                                  programmer_device_address,
                                  kMainTrailer};
constexpr KernelSteps kPrimaryKernel{true,
                                     "Erasing PRIMARY firmware block...  ",
                                     "Programming firmware...  ",
                                     "Updating PRIMARY firmware ...",
                                     primary_device_address,
                                     kPrimaryTrailer};

// Runs before any erasing, so a missing or unfit file leaves the flash as it was. It also fills
// the record list that program_kernel writes from. The exact load error goes only to the log.
bool load_kernel(std::string_view extension, const KernelSteps& steps) {
  const std::string path = update_image_names().kernel_base.str() + std::string(extension);
  update_status_line("Looking for kernel file: " + path);
  if (const std::string problem = load_programmer_image(path); !problem.empty()) {
    debug_log("Kernel image " + path + ": " + problem);
    update_status_line("Error: Required Kernel image does not exist");
    return false;
  }
  if (const std::string problem = kernel_problem(steps.primary); !problem.empty()) {
    update_status_line("Kernel image " + path + " refused: " + problem);
    return false;
  }
  update_status_line("Successful");
  return true;
}

// Programs the kernel in the list; its count and CRC are the trailer's.
bool program_kernel(const KernelSteps& steps, std::uint32_t& count, std::uint32_t& crc) {
  // Closes the erasing line that the caller put up.
  update_status_line("Done.");
  update_status_line(steps.programming);
  count = 0;
  crc = 0;
  start_record_progress();
  for (const ImageRecord& r : image_records()) {
    // Taken from the file's bytes, so the CRC that the programmer is asked for later is compared
    // with what was meant to be written.
    crc = programmer_crc32(r.bytes, crc);
    count += static_cast<std::uint32_t>(r.bytes.size());
    if (record_progress_line_due()) update_status_line(steps.progress);
    if (!sap::program_firmware_block(steps.device_of(r.address), r.bytes)) {
      update_status_line("Error occured during programming firmware.");
      return false;
    }
  }
  update_status_line("Done.");
  // A trailer that does not take is reported; the CRC check after it decides.
  if (sap::program_firmware_block(steps.trailer, count_and_crc_trailer(count, crc)))
    update_status_line("Transferred " + std::to_string(count) + " bytes");
  else
    update_status_line("Failed!");
  return true;
}

}  // namespace

// The records are held to one unbroken run from the check start because the later check asks for a
// single region CRC with the byte count as its length; with a gap, that length would no longer
// cover the data.
std::string kernel_problem(bool primary) {
  if (primary)
    return contiguous_area_problem(image_records(), kPrimaryStart + kImageCheckStart, kPrimaryTrailer,
                                   primary_device_address);
  return contiguous_area_problem(image_records(), kMainAreaCheckStart, kMainTrailer,
                                 programmer_device_address);
}

bool update_main_kernel(bool unlock_first) {
  if (!load_kernel(kMainKernelExtension, kMainKernel)) return false;
  update_status_line(kMainKernel.erasing);
  // Without unlock_first the lock is not touched and the erasing goes ahead at once.
  if (unlock_first && !unlock_block(kIntermediateKernelLock)) {
    update_status_line("Unable to unlock Intermediate Kernel firmware block.");
    return false;
  }
  if (!erase_firmware_blocks(kFirstMainBlock, kLastMainBlock)) {
    update_status_line("Failed Erasing Main Kernel Firmware.");
    return false;
  }
  std::uint32_t count = 0;
  std::uint32_t crc = 0;
  if (!program_kernel(kMainKernel, count, crc)) return false;
  if (!reset_programmer()) {
    update_status_line("Failure after resetting device.");
    return false;
  }
  // The count can serve as the length because kernel_problem admitted only one run from this same
  // start.
  if (sap::get_region_crc(kMainAreaCheckStart, count) != crc) {
    update_status_line("Failed on verifying the CRC of firmware");
    return false;
  }
  return true;
}

bool update_primary_kernel() {
  // The primary kernel may be replaced only while the intermediate one runs from the main area;
  // otherwise the programmer could be erasing the code it runs.
  if (running_image_name() != "INTERMEDIATE") {
    update_status_line("Failed to program into secondary region, try again.");
    return false;
  }
  if (!load_kernel(kPrimaryKernelExtension, kPrimaryKernel)) return false;
  update_status_line(kPrimaryKernel.erasing);
  if (!unlock_block(kPrimaryKernelLock)) {
    update_status_line("Unable to unlock Primary Plus Kernel firmware block.");
    return false;
  }
  if (!erase_firmware_blocks(kFirstPrimaryBlock, kLastPrimaryBlock)) {
    update_status_line("Failed Erasing Primary Plus Kernel.");
    return false;
  }
  std::uint32_t count = 0;
  std::uint32_t crc = 0;
  if (!program_kernel(kPrimaryKernel, count, crc)) return false;
  // Checked while the main area still holds the intermediate kernel: a bad primary image ends
  // here, before the mark below takes that kernel out of use.
  if (sap::get_region_crc(kPrimaryAreaCheckStart, count) != crc) {
    update_status_line("Failed on verifying the CRC of the primary image");
    return false;
  }
  if (!unlock_block(kMainAreaLock)) {
    update_status_line("Unable to unlock firmware block.");
    return false;
  }
  // Programming flash can only clear bits, so the old trailer must be erased before the mark is
  // written in its place. A return of 0 means failure.
  if (sap::erase_firmware_block(kMainTrailerBlock) == 0) {
    update_status_line("Unable to erase firmware block.");
    return false;
  }
  // A failed write is only reported, as the name of the running image after the restart shows
  // whether the mark took effect.
  if (!sap::program_firmware_block(kMainTrailer, kEmptyMainAreaMark)) update_status_line("Failed!");
  if (!reset_programmer()) {
    update_status_line("Failure after resetting device.");
    return false;
  }
  if (running_image_name() != "PRIMARY") {
    update_status_line("Failed to program into primary region, try again.");
    return false;
  }
  return true;
}

}  // namespace kv::probe::probe_detail
