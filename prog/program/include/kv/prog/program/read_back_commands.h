// The commands that read the module back: VM and VR compare it with the
// object image, UM and UR write it to an S-record file, SM shows it as hex.
#pragma once

#include <cstdint>
#include <string>

namespace kv::prog::program {

void verify_range(std::uint32_t low, std::uint32_t high);
void upload_range(std::uint32_t low, std::uint32_t high, const std::string& file_name);
void show_module_range(std::uint32_t start, std::uint32_t end);

// True when `command` is one of VM, VR, UM, UR, SM and VC, after running it.
bool run_read_back_command(std::uint16_t command);

inline constexpr std::int32_t kVerifyMismatch = 3;
inline constexpr std::int32_t kVerifyCanceled = 4;
inline constexpr std::int32_t kUploadOpenFailed = 8;
inline constexpr std::int32_t kUploadWriteFailed = 9;
inline constexpr std::int32_t kUploadCanceled = 10;

}  // namespace kv::prog::program
