// Loading the programming library for the selected device: the codes of
// every refusal, this project's libflashprog loaded and started, and the
// resident handle that keeps its file mapped across an unload.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "core_fixture.h"
#include "kv/host_record_binding.h"
#include "kv/session/option_fields.h"

namespace kv::session {
namespace {

using testing::CoreFixture;

// The members are public because the case table's functions reach them through a ProgLibrary
// reference, which a protected member would not allow from inside a test's derived class.
class ProgLibrary : public ::testing::Test, public CoreFixture {
 public:
  void SetUp() override {
    ASSERT_TRUE(use_device("KVTEST", "DUV=duv\nPROG=prog\nFLASHALG=kvtest.alg\n"));
    dir.write_file("ide/dbgplug/Kelvane/kvtest.alg", "algorithm\n");
    install_library(KV_FLASHPROG, "eclipse_prog.so");
    // The device number, the record's device and the mode are set by hand, so no debug library has
    // to be loaded first.
    session_core().Current_device_number = 1;
    records.state().device = as_shared_device(&device());
    session_core().current_debug_mode = DUV;
  }
  DeviceRecord& device() { return *device_by_number(1); }
  bool mapped(const std::string& path) const {
    // The kernel lists the process's mapped files here with the path at the end of the line, so
    // this shows whether the library is really gone and not just whether the session calls it
    // unloaded.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
      if (line.ends_with(path)) return true;
    return false;
  }
};

TEST_F(ProgLibrary, EachRefusalHasItsCodeAndLine) {
  struct Case {
    const char* why;
    std::function<void(ProgLibrary&)> arrange;
    std::int32_t code;
    const char* line;
  };
  // Each case spoils one thing in a complete set-up, so the load gets as far as the check for it.
  // Two cases share code 993 and are told apart by their lines.
  const Case cases[] = {
      {"simulation mode", [](ProgLibrary&) { session_core().current_debug_mode = FULLSIM; }, 990,
       "PROG Library can only be loaded in DUV Mode."},
      {"no device", [](ProgLibrary&) { session_core().Current_device_number = 0; }, 991,
       "PROG Library can only be loaded for a valid Device."},
      {"no programming library", [](ProgLibrary& t) { t.device().programming_library.length = 0; }, 992,
       "Programming not supported by this device mode."},
      {"no algorithm named",
       [](ProgLibrary& t) {
         // Both algorithm names are emptied, so that neither is left for the load to use.
         t.device().flash_algorithm.length = 0;
         t.device().high_speed_flash_algorithm.length = 0;
       },
       993, "Programming algorithm not found for this device."},
      {"the alternative algorithm is missing",
       [](ProgLibrary& t) {
         // The flag and the path belong to the host record and not to the device. The path names a
         // file that does not exist.
         use_alternative_algorithm(t.records.state()) = 1;
         assign(alternative_algorithm_path(t.records.state()), t.dir.path() + "/absent.alg");
       },
       993, "Selected alternative programming algorithm not found."},
      {"no algorithm file",
       [](ProgLibrary& t) { std::filesystem::remove(t.support_folder() + "kvtest.alg"); }, 994,
       "Programming algorithm not found for this device."},
      {"no library file",
       [](ProgLibrary& t) { std::filesystem::remove(t.support_folder() + "eclipse_prog.so"); }, 995,
       "Programming DLL "},
      {"a file that is no library",
       [](ProgLibrary& t) { t.dir.write_file("ide/dbgplug/Kelvane/eclipse_prog.so", "not a library"); }, 998,
       "Error - Unable to load Programming DLL : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The test framework has run SetUp once already. It runs again for each case because the one
    // before changed the mode, the device or the files, and it must come before arrange or it
    // would undo the damage.
    SetUp();
    sandbox.host.clear_output();
    c.arrange(*this);
    EXPECT_FALSE(load_prog_library());
    EXPECT_EQ(session_core().programming_error_code, c.code);
    EXPECT_EQ(error_lines_holding(c.line), 1);
    EXPECT_FALSE(session_core().prog_loaded);
    // Left at 1, the flag would send the later cases to the absent alternative file and to code
    // 993.
    use_alternative_algorithm(records.state()) = 0;
  }
  EXPECT_TRUE(logged("KVMessageDlg : Error - Flash programming not supported for selected processor."));
}

TEST_F(ProgLibrary, TheProjectsProgrammingLibraryLoadsAndStarts) {
  ASSERT_TRUE(load_prog_library());
  EXPECT_EQ(session_core().programming_error_code, 0);
  EXPECT_TRUE(session_core().prog_loaded);
  EXPECT_EQ(error_lines_holding("DLL Load Warning : "), 0);
  EXPECT_TRUE(session_core().prog.prog_execute_command.bound());
  unload_prog_library();
  EXPECT_FALSE(session_core().prog.prog_init_interface.bound());
  EXPECT_FALSE(mapped(support_folder() + "eclipse_prog.so"));
}

TEST_F(ProgLibrary, TheResidentHandleKeepsTheFileMappedAcrossAnUnload) {
  // The resident handle is a second hold on the same file. The unload gives up the session's hold
  // and the file stays mapped until close_resident_prog_library drops the last one.
  open_resident_prog_library(1);
  ASSERT_TRUE(load_prog_library());
  unload_prog_library();
  EXPECT_FALSE(session_core().prog_loaded);
  EXPECT_TRUE(mapped(support_folder() + "eclipse_prog.so"));
  close_resident_prog_library();
  EXPECT_FALSE(mapped(support_folder() + "eclipse_prog.so"));
}

}  // namespace
}  // namespace kv::session
