// What the connection reads per core from the device description: the target
// description gdb is given, the memory map, the FPU flag and the core type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::gdbserver {

struct CoreFiles {
  std::string target_description;  // below the support-files folder
  std::string memory_map;          // beside the device description
};

// Reads a key of the device description file (`ddf_path`; sections and keys
// without regard to case); the default when there is no file or no key.
std::string read_device_description_key(const std::string& ddf_path, std::string_view section,
                                        std::string_view key, std::string_view default_value);
// NUMCORES of section runControl, 1 when absent or no number.
std::int32_t described_core_count(const std::string& ddf_path);
// "core" + n + "type" of section runControl, "Unknown" when absent.
std::string described_core_type(const std::string& ddf_path, std::int32_t core);
// The per-core keys first (TARGET_XML_COREn, MEMORY_XML_COREn), then the
// device-wide ones (TARGET_XML, MEMORY_XML), then "target.xml" and "memory.xml".
CoreFiles core_files(const std::string& ddf_path, std::string_view device_name,
                     const std::string& support_folder, std::int32_t core);
// True when a line names the register "fpscr" (with its double quotes).
bool target_description_has_fpu(const std::string& path);

// The device description found at connect time; empty for none.
std::string& device_description_path();
// Per core (index core - 1): the whole text of its target description.
const std::vector<std::string>& target_description_texts();
// Fills the per-core parts of the target settings for the chosen device;
// false after the two error lines when a target description cannot be read.
bool load_target_descriptions(const std::string& support_folder);

}  // namespace kv::gdbserver
