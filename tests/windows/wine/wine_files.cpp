/*
 * Finds the folders the Windows tests work in, makes new ones, and copies and reads files. Failed
 * copies and folder creations are recorded as test failures, but the caller goes on. Program and
 * new folders end in a backslash, while the Windows and system folders come as the system gives
 * them, so callers add one.
 */
#include "wine_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kvtest {

std::string program_folder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  const std::string program(path, n);
  // Cuts after the last backslash and keeps it: "C:\t\a.exe" becomes "C:\t\".
  return program.substr(0, program.find_last_of('\\') + 1);
}

std::string new_folder(const std::string& name) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  // Counts up within the process; with the process id it keeps folders of the same name apart.
  static int serial = 0;
  const std::string folder = std::string(temp) + "kvwin-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++serial) + "-" + name;
  EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
  return folder + "\\";
}

void copy_file(const std::string& from, const std::string& to) {
  // FALSE lets the copy replace an existing file, so a driver or kit left by an earlier run
  // doesn't make it fail.
  EXPECT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << from << " -> " << to << ": " << GetLastError();
}

std::string read_text_file(const std::string& path) {
  // A file that can't be opened gives an empty string, not a test failure.
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string windows_folder() {
  char path[MAX_PATH];
  const UINT n = GetWindowsDirectoryA(path, sizeof path);
  return std::string(path, n);
}

std::string system_folder() {
  char path[MAX_PATH];
  const UINT n = GetSystemDirectoryA(path, sizeof path);
  return std::string(path, n);
}

}  // namespace kvtest
