// Files and folders of the Windows test programs: the folder of the
// program (where the build put the stand-ins), fresh folders of their own,
// and file copies.
#pragma once

#include <windows.h>

#include <string>

namespace kvtest {

// The program's folder, with a trailing backslash.
std::string program_folder();
// A new empty folder below the temporary folder, with a trailing backslash.
std::string new_folder(const std::string& name);
void copy_file(const std::string& from, const std::string& to);
std::string read_text_file(const std::string& path);
std::string windows_folder();
std::string system_folder();

}  // namespace kvtest
