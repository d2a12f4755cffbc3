// The device description files beside the program: the support-files folder
// with its fall-backs, the device names found there, and the description
// file of one device.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::gdbserver {

// The folder, or the first of its fall-backs that exists (the last one when
// none does).
std::string find_support_folder(std::string folder);
// vendor_family_part of every vendor/family/part*.DDF below the folder, in
// directory order; a name is cut at the file name's first ".".
std::vector<std::string> scan_device_list(std::string folder);
// folder + vendor/family/part.DDF, with the vendor folder "Brovik" for a name
// that holds "Sovrek" in any case; none for a name that is not three plain parts.
std::optional<std::string> device_description_path(std::string_view device_name, std::string_view folder);
// Calls `found` with the description's path and answers true when the file exists.
bool find_device_description(std::string_view device_name, std::string folder,
                             const std::function<void(const std::string&)>& found);

// The device list from the support-files folder below `folder`, the program folder
// (the start-up scans it once; files added later are not seen).
void scan_program_device_list(const std::string& folder);
// The program's device list, scanned from its own folder when no scan was made.
const std::vector<std::string>& device_list();
// The list entry equal to `name` without regard to case.
std::optional<std::string> device_list_entry(std::string_view name);

}  // namespace kv::gdbserver
