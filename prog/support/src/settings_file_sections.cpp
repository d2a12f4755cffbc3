// The section names of a settings file.
#include <sys/stat.h>

#include <optional>

#include "kv/host_settings.h"
#include "kv/ini_file.h"
#include "kv/prog/support/settings_file.h"
#include "kv/short_str.h"

namespace kv::prog {

bool read_ini_sections(std::string_view file, std::vector<std::string>* sections) {
  if (sections == nullptr) return false;
  const std::string path = complete_settings_file_name(ShortStr255(file).view()).str();
  // The list is emptied before the file is looked at, so old names never survive, even when the
  // answer is false.
  sections->clear();
  struct stat info {};
  // Whatever makes lstat fail counts as a missing file: true with an empty list.
  if (::lstat(path.c_str(), &info) != 0) return true;
  const std::optional<IniFile> ini = IniFile::load(path);
  if (!ini) return false;
  for (const IniFile::Section& section : ini->sections()) sections->push_back(section.name);
  return true;
}

}  // namespace kv::prog
