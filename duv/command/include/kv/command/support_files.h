// Device description files below the support folder: a device name
// vendor_family_part names vendor/family/part.DDF, and the host gets the list
// of every description there.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::command {

// A folder that does not exist is looked for two levels up, then below a
// "supportfiles" folder there; the second try is used whether it exists or not.
std::string resolve_support_folder(std::string folder);
// The description's path below `folder`; none when the name is not
// vendor_family_part with three plain, non-empty parts (no "/", "\", "..",
// nothing absolute), so a host name never picks a file elsewhere.
std::optional<std::string> support_file_path(std::string_view name, std::string_view folder);
// Resolves the folder and calls `loader` with the description's path when the
// file exists (TRUE). A refused name writes a status line and loads nothing.
bool load_support_file(std::string_view name, std::string folder,
                       const std::function<void(const std::string&)>& loader);
// vendor_family_part of every *.DDF two folder levels below `folder`, unsorted.
std::vector<std::string> list_device_description_files(std::string folder);

}  // namespace kv::command
