// The steps of the programmer's update paths and the checks of their images.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image_records.h"

namespace kv::probe::probe_detail {

inline constexpr std::uint32_t kProgrammerResetWaitMs = 5500;
inline constexpr std::uint32_t kMainAreaCheckStart = 0xF0090400;
inline constexpr std::uint32_t kPrimaryAreaCheckStart = 0xF0010400;
// The first image address of a kernel or main image: the device checks its CRC from there.
inline constexpr std::uint32_t kImageCheckStart = 0x400;
inline constexpr std::string_view kTooBig = "Firmware is too big for current updating mechanism.";

// Every block from `first` to `last`; false at the first that fails.
bool erase_firmware_blocks(std::uint8_t first, std::uint8_t last);
bool unlock_block(std::uint8_t group);
// The 8-byte trailer: count, then CRC, both 32-bit big-endian.
std::vector<std::uint8_t> count_and_crc_trailer(std::uint32_t count, std::uint32_t crc);
// "Reseting device ..." and the reset; true when the programmer identifies itself again.
bool reset_programmer();
bool programmer_identifies();
// The name of the image the programmer runs, upper-cased; empty when it did not answer.
std::string running_image_name();
// A kernel or main image from the image folder: a file that may be flashed,
// read whole into the object-data list. Empty when it loaded, else why not.
std::string load_programmer_image(const std::string& path);

// Why `records` cannot be written where `device_of` puts them, checked
// against the area [first, end) of device addresses: a record outside it,
// or data that is not one block from the area's first byte (the device
// checks the CRC from there). Empty when they can.
std::string contiguous_area_problem(const std::vector<ImageRecord>& records, std::uint32_t first,
                                    std::uint32_t end, std::uint32_t (*device_of)(std::uint32_t));

inline constexpr std::string_view kMainKernelExtension = ".002";
inline constexpr std::string_view kPrimaryKernelExtension = ".001";

// Why the image in the object-data list cannot be written on its path
// (empty when it can): the classic image, a kernel, the main image.
std::string classic_image_problem();
std::string kernel_problem(bool primary);
std::string main_image_problem();
// Loads and checks every image that the classic or the kernel path would write.
std::string programmer_images_problem(bool kernel_path);

bool update_main_kernel(bool unlock_first);
bool update_primary_kernel();
bool update_programmer_main_image();

}  // namespace kv::probe::probe_detail
