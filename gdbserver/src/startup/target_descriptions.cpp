/*
 * Reads from the device description file which cores a device has and which XML files describe
 * them. load_target_descriptions drives the work: it takes the path held in the shared state,
 * resolves the files of each core, keeps the target XML texts and fills the per-core entries of
 * the target settings. The path must be set, or cleared, before that call. A missing description
 * file is no error; each key then yields its default.
 */
#include "kv/gdbserver/target_descriptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/ini_file.h"
#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

struct DescriptionState {
  std::string device_description_path;
  std::vector<std::string> texts;
};

DescriptionState& state() {
  static UnitState<DescriptionState> s;
  return *s;
}

std::string lower_case(std::string_view text) {
  std::string lower(text);
  // The parameter is unsigned char because tolower is undefined for negative values, which a plain
  // char above 127 could produce.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string file_name_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // The slash is kept, so that a file name can be appended directly; a path without one gives an
  // empty folder.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The per-core key, and the device-wide key when that names the default file.
std::string described_file(const std::string& ddf_path, const std::string& section, const std::string& prefix,
                           const std::string& key, std::int32_t core, const std::string& default_name) {
  // For key TARGET_XML and core 2 the first key asked is TARGET_XML_CORE2. If it is absent, or
  // names the default file, the device-wide TARGET_XML decides, and if that is absent too the
  // default name is used.
  const std::string name =
      read_device_description_key(ddf_path, section, key + "_CORE" + std::to_string(core), default_name);
  if (file_name_part(prefix + name) != default_name) return prefix + name;
  return prefix + read_device_description_key(ddf_path, section, key, default_name);
}

// Leaves the text unchanged when the file cannot be opened. An empty file is a success with an
// empty text.
bool read_whole_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

}  // namespace

std::string read_device_description_key(const std::string& ddf_path, std::string_view section,
                                        std::string_view key, std::string_view default_value) {
  if (ddf_path.empty()) return std::string(default_value);
  const std::optional<IniFile> file = IniFile::load(ddf_path);
  if (!file) return std::string(default_value);
  return file->read_string(section, key, default_value);
}

std::int32_t described_core_count(const std::string& ddf_path) {
  const std::string text = read_device_description_key(ddf_path, "runControl", "NUMCORES", "1");
  std::int32_t count = 0;
  const char* end = text.data() + text.size();
  const auto [rest, error] = std::from_chars(text.data(), end, count);
  // The whole text must be a number of at least 1; "2x", "0" or an empty text all count as one
  // core.
  if (error != std::errc() || rest != end || count < 1) return 1;
  // The cap keeps a large count from indexing past the per-core arrays, which are walked up to
  // kMaxCores.
  return std::min<std::int32_t>(count, kMaxCores);
}

std::string described_core_type(const std::string& ddf_path, std::int32_t core) {
  return read_device_description_key(ddf_path, "runControl", "core" + std::to_string(core) + "type",
                                     "Unknown");
}

CoreFiles core_files(const std::string& ddf_path, std::string_view device_name,
                     const std::string& support_folder, std::int32_t core) {
  // Device sections are looked up by the lower-cased device name.
  const std::string section = lower_case(device_name);
  // The two names are relative to different places: the target XML to the support folder, the
  // memory XML to the folder of the description file itself.
  return {described_file(ddf_path, section, support_folder, "TARGET_XML", core, "target.xml"),
          described_file(ddf_path, section, folder_part(ddf_path), "MEMORY_XML", core, "memory.xml")};
}

bool target_description_has_fpu(const std::string& path) {
  std::ifstream in(path);
  // Looks for the name with its quotes, so a longer register name that merely contains it does not
  // match. A file that cannot be opened yields no lines and so reports no FPU.
  for (std::string line; std::getline(in, line);)
    if (line.find("\"fpscr\"") != std::string::npos) return true;
  return false;
}

// Hands out the stored string for writing; the connection code clears and sets it through this
// reference.
std::string& device_description_path() { return state().device_description_path; }

const std::vector<std::string>& target_description_texts() { return state().texts; }

bool load_target_descriptions(const std::string& support_folder) {
  TargetSettings& settings = target_settings();
  const std::string& ddf = state().device_description_path;
  const std::int32_t cores = described_core_count(ddf);
  std::vector<std::string>& texts = state().texts;
  // Drops the texts of an earlier load and makes one empty slot per core, so the indexing below is
  // in range.
  texts.assign(static_cast<std::size_t>(cores), {});
  for (std::int32_t core = 1; core <= cores; ++core) {
    const std::size_t index = static_cast<std::size_t>(core - 1);
    const CoreFiles files = core_files(ddf, settings.device_name, support_folder, core);
    settings.memory_map_files[index] = files.memory_map;
    settings.core_has_fpu[index] = target_description_has_fpu(files.target_description);
    // An unreadable target XML aborts the load. Entries of this core and the ones before it are
    // already written by then, and the core types below are not updated.
    if (!read_whole_file(files.target_description, texts[index])) {
      write_message(MessageLevel::error, "Target XML File for " + settings.device_name + " not found");
      write_message(MessageLevel::error, "Target XML File is " + files.target_description);
      return false;
    }
  }
  // Core types are filled for every possible core, not just the described ones, so no old type
  // survives. Cores without a type key get "unknown", the lower-cased default.
  for (std::int32_t core = 1; core <= kMaxCores; ++core)
    settings.core_types[static_cast<std::size_t>(core - 1)] = lower_case(described_core_type(ddf, core));
  return true;
}

}  // namespace kv::gdbserver
