// The listing tool as a user runs it: against scripted devices of the
// stand-in, and against the installed libusb.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "kv/dyn_lib.h"
#include "kv/testing/temp_dir.h"
#include "kvemu/libusb_standin.h"
#include "kvemu/scripted_usb_devices.h"

namespace kvtest {
namespace {

struct ToolRun {
  int status = -1;
  std::string output;
};

// The folder is wrapped in single quotes for the shell, so its path must not contain one. Standard
// error is merged into the output, which lets a failed check print the tool's complaints too.
ToolRun run_tool(const std::string& support_folder) {
  const std::string command =
      std::string("'") + KVUSB_LIST_TOOL + "' --support-folder '" + support_folder + "' 2>&1";
  ToolRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  // A pipe that cannot be opened leaves the status at -1, which no normal exit can produce.
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = ::pclose(pipe);
  // pclose returns a wait status, not an exit code; a tool ended by a signal is reported as -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(KvusbList, ListsScriptedDevicesWithTheirKinds) {
  kv::testing::TempDir support;
  const std::string library = kvemu::LibusbStandin::place(support.path());
  support.write_file(kvemu::kScriptedUsbDevicesFile,
                     "# devices of the maker, and one of another vendor\n"
                     "bus=1 vid=4B56 pid=0010 release=0100 id=Kelvane,USB-TH-ARM,P7,REV C\n"
                     "bus=1 vid=4B56 pid=0003 ip=10.0.0.9 id=Kelvane,12,H3,V2\n"
                     "bus=2 vid=4B56 pid=0085 id=Kelvane,2,Q1\n"
                     "bus=2 vid=4B56 pid=0040 id=Kelvane,3A,L2\n"
                     "bus=3 vid=4B56 pid=0041 id=Kelvane,10,U9\n"
                     "bus=3 vid=1234 pid=0010 id=Kelvane,USB-TH-ARM,NOTOURS\n");
  const ToolRun run = run_tool(support.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("libusb: " + library + " (24 of 24 entries bound)\n"), std::string::npos)
      << run.output;
  // Six devices are scripted, but the one with vendor 1234 is not counted.
  EXPECT_NE(run.output.find("5 USB devices of the maker\n"), std::string::npos) << run.output;
  // Numbering follows the names, not the buses: H3, L2, P7, Q1, U9, although P7 is scripted first.
  EXPECT_NE(run.output.find(" 1  Halberd  name=H3 serial=H3 id=\"Kelvane,12,H3,V2\"\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(" 2  Lumet    name=L2 serial=L2"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" 3  Tethra   name=P7 serial=P7"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" 4  Quiver   name=Q1 serial=Q1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" 5  unknown  name=U9 serial=U9"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("NOTOURS"), std::string::npos) << run.output;
}

TEST(KvusbList, UsesTheInstalledLibusbWhenTheSupportFolderHasNone) {
  std::string installed;
  for (const std::string& candidate : kv::system_library_candidates("libusb-0.1.so.4"))
    if (installed.empty() && std::filesystem::exists(candidate)) installed = candidate;
  if (installed.empty()) GTEST_SKIP() << "Debian's libusb-0.1-4 is not installed";
  kv::testing::TempDir support;
  const ToolRun run = run_tool(support.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("libusb: " + installed + " (24 of 24 entries bound)\n"), std::string::npos)
      << run.output;
  // This holds only on a machine with none of the maker's devices attached.
  EXPECT_NE(run.output.find("0 USB devices of the maker\n"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace kvtest
