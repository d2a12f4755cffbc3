/*
 * Turns device names of the form vendor_family_part into paths of .DDF files in a folder tree, and
 * lists such a tree as names of the same form. Loading and listing both begin by settling which of
 * three candidate folders to use. Loading then builds the path, checks that the file exists and
 * hands it to the caller's loader. No state is kept between calls.
 */
#include "kv/command/support_files.h"

#include <filesystem>
#include <system_error>

#include "kv/host_services.h"
#include "kv/kstring.h"

namespace kv::command {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRenamedVendorMark = "Sovrek";
constexpr std::string_view kRenamedVendorFolder = "Brovik";

bool folder_exists(const std::string& folder) {
  std::error_code ignored;
  return fs::is_directory(folder, ignored);
}

bool plain_part(std::string_view part) {
  // A slash or backslash would add folder levels and ".." could climb above the support folder,
  // while an empty part would leave a level without a name.
  return !part.empty() && part.find('/') == std::string_view::npos &&
         part.find('\\') == std::string_view::npos && part.find("..") == std::string_view::npos;
}

std::string with_delimiter(std::string_view folder) { return add_path_delimiter(folder).str(); }

// The entries of `folder` that are folders (or, with `ddf`, *.DDF files).
std::vector<std::string> entries(const std::string& folder, bool ddf) {
  std::vector<std::string> names;
  std::error_code error;
  // A folder that cannot be opened gives an empty list, since the iterator then starts at its end.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    std::error_code ignored;
    const std::string name = entry.path().filename().string();
    if (!ddf && entry.is_directory(ignored)) names.push_back(name);
    if (ddf && entry.is_regular_file(ignored) && name.size() > 4 &&
        upper_case(name.substr(name.size() - 4)) == ".DDF")
      names.push_back(name);
  }
  return names;
}

}  // namespace

// With parent_path taking off one component, "/opt/app/bin/ddf/" is tried as given, then as
// "/opt/app/ddf/", and at last becomes "/opt/app/supportfiles/ddf/". That last candidate is
// returned without a test, so callers must still expect a missing folder.
std::string resolve_support_folder(std::string folder) {
  if (folder_exists(folder)) return folder;
  const std::string last = last_path_component(folder).str();
  folder = with_delimiter(parent_path(parent_path(folder).view()).view()) + last + "/";
  if (folder_exists(folder)) return folder;
  return with_delimiter(parent_path(folder).view()) + "supportfiles/" + last + "/";
}

std::optional<std::string> support_file_path(std::string_view name, std::string_view folder) {
  const std::size_t first = name.find('_');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = name.find('_', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  // The mark may stand anywhere in the name; it replaces the vendor folder only, and family and
  // part are still cut from the name.
  const bool renamed = name.find(kRenamedVendorMark) != std::string_view::npos;
  const std::string_view vendor = renamed ? kRenamedVendorFolder : name.substr(0, first);
  const std::string_view family = name.substr(first + 1, second - first - 1);
  // Later underscores stay in the part: "v_f_a_b" gives "v/f/a_b.DDF" below `folder`.
  const std::string_view part = name.substr(second + 1);
  if (!plain_part(vendor) || !plain_part(family) || !plain_part(part)) return std::nullopt;
  return std::string(folder) + std::string(vendor) + "/" + std::string(family) + "/" + std::string(part) +
         ".DDF";
}

bool load_support_file(std::string_view name, std::string folder,
                       const std::function<void(const std::string&)>& loader) {
  // An existing folder comes back unchanged and is joined directly to the vendor, so the caller's
  // `folder` must already end in a delimiter. The listing function adds it itself.
  folder = resolve_support_folder(std::move(folder));
  const std::optional<std::string> path = support_file_path(name, folder);
  if (!path) {
    write_status_line("Error - device name refused (not vendor_family_part with plain names): " +
                      std::string(name));
    return false;
  }
  if (!valid_file_exists(*path)) return false;
  loader(*path);
  return true;
}

std::vector<std::string> list_device_description_files(std::string folder) {
  folder = resolve_support_folder(with_delimiter(folder));
  std::vector<std::string> names;
  for (const std::string& vendor : entries(folder, false)) {
    const std::string vendor_folder = folder + vendor + "/";
    for (const std::string& family : entries(vendor_folder, false)) {
      // The joined name splits back into the same folders only if the vendor and family folder
      // names hold no underscore.
      for (const std::string& file : entries(vendor_folder + family + "/", true))
        names.push_back(vendor + "_" + family + "_" + file.substr(0, file.find('.')));
    }
  }
  return names;
}

}  // namespace kv::command
