// Device entries read from real description files, the failures of the
// loader and its dependency check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>

#include "kv/session/description_paths.h"
#include "kv/session/device_database.h"
#include "kv/session/device_entry.h"
#include "session_fixture.h"

namespace kv::session {
namespace {

using testing::SessionFixture;

// Writes small description files, loads them and checks the device record that results, along with
// the messages and the device list left by failed loads. The load helper sets the session's device
// name before calling the loader, since that name selects the section, and returns record 1 or
// null. The key tests run a table of section texts, each with its own check function, while later
// tests cover redirection to another section, failures and the dependency check. The last test
// needs no device and calls file_inside_folder directly on a temporary folder.
class DeviceEntry : public ::testing::Test, public SessionFixture {
 protected:
  // Writes the file, selects the device and loads it.
  const DeviceRecord* load(const std::string& text, const std::string& device, bool check = false) {
    dir.write_file("device.ddf", text);
    set_session_device_name(device);
    if (!Load_Supported_Devices(dir.path() + "/", "device.ddf", check)) return nullptr;
    return device_by_number(1);
  }
};

TEST_F(DeviceEntry, KeysAsTheRecordStoresThem) {
  struct Case {
    const char* name;
    std::string section;
    std::function<void(const DeviceRecord&)> check;
  };
  // Each section text is placed under [Dev] and loaded as dev. Numbers are refused whole when they
  // do not fit: MCUID=1A2B gives 0x1A2B = 6699, but the five digits of 12345 exceed 16 bits and
  // give 0, as XYZ does.
  const Case cases[] = {
      {"a section without keys", "",
       [](const DeviceRecord& r) {
         for (const kv_short_string_50* library :
              {&r.programming_library, &r.interactive_programming_library, &r.full_simulation_library,
               &r.cpu_simulation_library, &r.in_circuit_simulation_library, &r.in_circuit_debug_library}) {
           // The prefix is stored even when the key is missing, but no .so is added to an empty
           // name. A test for an absent library must therefore compare with eclipse_ and not with
           // an empty text.
           EXPECT_EQ(text_of(*library), "eclipse_");
         }
         EXPECT_EQ(text_of(r.flash_algorithm), "");
         EXPECT_EQ(text_of(r.target_description), "");
         EXPECT_EQ(r.mcu_id, 0);
         EXPECT_EQ(r.ram_range_count, 0);
         EXPECT_EQ(text_of(r.algorithm_descriptions[0]), "Default");
         EXPECT_EQ(r.alternative_algorithm_count, 0);
         EXPECT_EQ(r.listed_algorithm_count, 0);
         EXPECT_EQ(r.device_number, 1);
       }},
      {"a count is taken modulo one more than the record holds",
       "NUMRAMRANGES=20\nRAM0BEGIN=100\nRAM0END=1FF\nRAM2BEGIN=20000000\nRAM2END=2000FFFF\n"
       "NUMALTALGS=12\nFLASHALG1=alt1.alg\nFLASHALG1_HIGHSPEED=alt1hs.alg\nFLASHALG1_DESC=One\n"
       "FLASHALG2=never.alg\nNUMFLASHALG=11\n",
       [](const DeviceRecord& r) {
         // The record holds 16 ranges, so 20 modulo 17 leaves 3. In the same way 12 modulo 11
         // leaves 1 alternative algorithm and 11 modulo 11 leaves no listed one.
         EXPECT_EQ(r.ram_range_count, 3);
         EXPECT_EQ(r.ram_range_starts[0], 0x100u);
         EXPECT_EQ(r.ram_range_ends[0], 0x1FFu);
         // RAM1 has no keys in the section; it reads as 0 and does not stop RAM2 from being read.
         EXPECT_EQ(r.ram_range_starts[1], 0u);
         EXPECT_EQ(r.ram_range_starts[2], 0x20000000u);
         EXPECT_EQ(r.ram_range_ends[2], 0x2000FFFFu);
         EXPECT_EQ(r.alternative_algorithm_count, 1);
         EXPECT_EQ(text_of(r.alternative_algorithms[0]), "alt1.alg");
         EXPECT_EQ(text_of(r.alternative_high_speed_algorithms[0]), "alt1hs.alg");
         // Descriptions are shifted by one against the alternative algorithms: entry 0 belongs to
         // the main algorithm, so FLASHALG1_DESC lands in entry 1 while FLASHALG1 itself lands in
         // alternative entry 0.
         EXPECT_EQ(text_of(r.algorithm_descriptions[1]), "One");
         // FLASHALG2 is in the file but lies beyond the reduced count of 1, so it is not taken.
         EXPECT_EQ(text_of(r.alternative_algorithms[1]), "");
         EXPECT_EQ(r.listed_algorithm_count, 0);
       }},
      {"range 11 is numbered with a colon",
       "NUMRAMRANGES=11\nRAM:BEGIN=30000000\nRAM:END=3000FFFF\nRAM10BEGIN=1\n",
       [](const DeviceRecord& r) {
         // The character ten places after '0' in ASCII is ':', which makes RAM:BEGIN the key of
         // index 10. RAM10BEGIN=1 has no effect on it.
         EXPECT_EQ(r.ram_range_starts[10], 0x30000000u);
         EXPECT_EQ(r.ram_range_ends[10], 0x3000FFFFu);
       }},
      {"library names get .so only without an extension",
       "PROG= vkprog \nPROG_INTERACTIVE=vkprog.dll\nDUV=dir.v2/armduv\nFULLSIM=sim.so\n",
       [](const DeviceRecord& r) {
         EXPECT_EQ(text_of(r.programming_library), "eclipse_vkprog.so");
         EXPECT_EQ(text_of(r.interactive_programming_library), "eclipse_vkprog.dll");
         // The dot in dir.v2 belongs to the folder part and does not count as an extension, so .so
         // is still added.
         EXPECT_EQ(text_of(r.in_circuit_debug_library), "eclipse_dir.v2/armduv.so");
         EXPECT_EQ(text_of(r.full_simulation_library), "eclipse_sim.so");
       }},
      {"MCUID is hexadecimal, anything else 0", "MCUID=1A2B\n",
       [](const DeviceRecord& r) { EXPECT_EQ(r.mcu_id, 6699); }},
      {"MCUID that is no number", "MCUID=XYZ\n", [](const DeviceRecord& r) { EXPECT_EQ(r.mcu_id, 0); }},
      {"MCUID beyond 16 bits", "MCUID=12345\n", [](const DeviceRecord& r) { EXPECT_EQ(r.mcu_id, 0); }},
      {"addresses that are no number are 0", "NUMRAMRANGES=1\nRAM0BEGIN=20G0\nRAM0END=\n",
       [](const DeviceRecord& r) {
         // A single bad digit voids the whole address: 20G0 gives 0, not 0x20. The range still
         // counts.
         EXPECT_EQ(r.ram_range_count, 1);
         EXPECT_EQ(r.ram_range_starts[0], 0u);
         EXPECT_EQ(r.ram_range_ends[0], 0u);
       }},
      {"negative counts give nothing", "NUMRAMRANGES=-3\nNUMALTALGS=-1\nNUMFLASHALG=-20\nRAM0BEGIN=1\n",
       [](const DeviceRecord& r) {
         // A negative count ends as 0 and does not wrap to a large unsigned value, which would be
         // 65533 for -3 in 16 bits.
         EXPECT_EQ(r.ram_range_count, 0);
         EXPECT_EQ(r.alternative_algorithm_count, 0);
         EXPECT_EQ(r.listed_algorithm_count, 0);
       }},
      {"the algorithm list counts its keys from 0",
       "NUMFLASHALG=2\nFLASHALG0=flash.alg\nFLASHALG0BEGIN=0\nFLASHALG0END=3FFFF\nFLASHALG1=data.alg\n"
       "FLASHALG1BEGIN=10000000\nFLASHALG1END=10007FFF\n",
       [](const DeviceRecord& r) {
         // Here the key number equals the index, so FLASHALG1 fills entry 1. Counted by NUMALTALGS
         // instead, the same key fills alternative entry 0.
         EXPECT_EQ(r.listed_algorithm_count, 2);
         EXPECT_EQ(text_of(r.listed_algorithms[0]), "flash.alg");
         EXPECT_EQ(r.listed_algorithm_ends[0], 0x3FFFFu);
         EXPECT_EQ(text_of(r.listed_algorithms[1]), "data.alg");
         EXPECT_EQ(r.listed_algorithm_starts[1], 0x10000000u);
         EXPECT_EQ(r.listed_algorithm_ends[1], 0x10007FFFu);
       }},
      {"texts are cut at their capacity",
       "FLASHALG=" + std::string(60, 'a') + "\nXML=" + std::string(300, 'x') +
           "\nDUV=" + std::string(45, 'd') + "\n",
       [](const DeviceRecord& r) {
         EXPECT_EQ(text_of(r.flash_algorithm), std::string(50, 'a'));
         EXPECT_EQ(text_of(r.target_description), std::string(255, 'x'));
         // The prefix takes 8 of the 50 characters, which leaves 42 for the name. The cut also
         // removes the .so ending.
         EXPECT_EQ(text_of(r.in_circuit_debug_library), "eclipse_" + std::string(42, 'd'));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The [other] section comes first with a different PROG, so reading from the wrong section
    // would show. Asking for dev finds [Dev], and the record keeps the spelling that was asked
    // for.
    const DeviceRecord* record = load("[other]\nPROG=wrong\n[Dev]\n" + c.section, "dev");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(text_of(record->name), "dev");
    c.check(*record);
  }
}

// The blanks around OTHER are dropped and all keys come from that section, so a_duv is not used.
// The record's name changes to OTHER, and only requested_name still holds A. MCUID=10 is
// hexadecimal, hence 16.
TEST_F(DeviceEntry, SimulationVerifyReadsTheOtherSection) {
  const DeviceRecord* record =
      load("[A]\nSIMULATIONVERIFY= OTHER \nDUV=a_duv\n[OTHER]\nDUV=other_duv\nMCUID=10\n", "A");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(text_of(record->name), "OTHER");
  EXPECT_EQ(text_of(record->requested_name), "A");
  EXPECT_EQ(text_of(record->source_section), "OTHER");
  EXPECT_EQ(text_of(record->source_file), dir.path() + "/device.ddf");
  EXPECT_EQ(text_of(record->in_circuit_debug_library), "eclipse_other_duv.so");
  EXPECT_EQ(record->mcu_id, 16);
}

TEST_F(DeviceEntry, FailuresSayWhyAndEnterNoDevice) {
  set_session_device_name("dev");
  EXPECT_FALSE(Load_Supported_Devices(dir.path() + "/", "missing.ddf", false));
  EXPECT_TRUE(host_said("EVESK configuration file not found.(" + dir.path() + "/missing.ddf)"));
  EXPECT_TRUE(cpu_types().empty());
  EXPECT_EQ(device_count(), 0);

  EXPECT_EQ(load("[dev]\nDUV=x\n", ""), nullptr);
  EXPECT_TRUE(host_said("EVESK_DEVICES.INI: Devicename is blank."));
  // A blank device name fails later than a missing file: the ARM type and its family are already
  // entered, yet no device is.
  ASSERT_EQ(cpu_types().size(), 1u);
  EXPECT_EQ(cpu_types()[0].name, "ARM");
  ASSERT_EQ(cpu_types()[0].families.size(), 1u);
  EXPECT_EQ(cpu_types()[0].families[0].name, "family");
  EXPECT_EQ(device_count(), 0);
  EXPECT_EQ(device_by_number(1), nullptr);

  sandbox.host.clear_output();
  // The explicit length of 14 keeps the NUL byte and the text after it; built from the literal
  // alone, the string would end at the NUL.
  EXPECT_EQ(load(std::string("[dev]\nDUV=x\0y\n", 14), "dev"), nullptr);
  EXPECT_TRUE(host_said("UException occured while reading from INI File"));
  EXPECT_TRUE(logged(dir.path() + "/device.ddf : is not an INI file"));
  EXPECT_EQ(device_count(), 0);

  // The load must succeed first, so that the empty lists below show the work of
  // Free_Supported_Devices.
  ASSERT_NE(load("[dev]\n", "dev"), nullptr);
  Free_Supported_Devices();
  EXPECT_TRUE(cpu_types().empty());
  EXPECT_EQ(device_count(), 0);
}

// Only the PROG library and flash.alg exist in the folder. The reported errors are the range end
// 0x1000 below its start 0x30000000, the alternative given as ../flash.alg, its missing
// description, and the absent DUV and com.xml files. None of them keeps the device from being
// entered.
TEST_F(DeviceEntry, DependencyCheckNamesEachMissingFileAndStillEnters) {
  dir.write_file("eclipse_vkprog.so", "");
  dir.write_file("flash.alg", "");
  const DeviceRecord* record = load(
      "[dev]\nMCUID=1\nNUMRAMRANGES=2\nRAM0BEGIN=20000000\nRAM0END=2000FFFF\nRAM1BEGIN=30000000\n"
      "RAM1END=1000\nPROG=vkprog\nFLASHALG=flash.alg\nDUV=armduv\nNUMALTALGS=1\nFLASHALG1=../flash.alg\n"
      "COM_INTERFACE=com.xml\n",
      "dev", true);
  ASSERT_NE(record, nullptr);
  for (const char* suffix : {").RAMEND", ").flashalg1", ").flashalg1_desc", ").DUV", ").COM_INTERFACE"}) {
    EXPECT_TRUE(logged(std::string("KVMessageDlg : Dependency Check Error (dev") + suffix)) << suffix;
  }
  for (const char* suffix :
       {").MCUID", ").NUMRAMRANGES", ").RAMBEGIN", ").flashalg", ").flashalghighspeed", ").PROG"}) {
    // The match has to be at the end, because .flashalg is also the beginning of .flashalg1, which
    // is in the log.
    EXPECT_FALSE(logged_at_end(std::string("Dependency Check Error (dev") + suffix)) << suffix;
  }
  EXPECT_EQ(device_count(), 1);

  log.clear();
  ASSERT_NE(load("[pikra1]\nNUMRAMRANGES=1\nRAM0BEGIN=0\nRAM0END=0\nDUV=armduv\n", "pikra1", true), nullptr);
  for (const char* suffix : {").MCUID", ").RAMEND", ").flashalg", ").PROG", ").DUV"}) {
    EXPECT_TRUE(logged(std::string("Dependency Check Error (pikra1") + suffix)) << suffix;
  }
  // A start address of 0 is valid, as flash or RAM may begin there, while an end address of 0 is
  // reported.
  EXPECT_FALSE(logged("Dependency Check Error (pikra1).RAMBEGIN"));
}

TEST(DescriptionPaths, NamesStayInsideTheFolder) {
  kv::testing::TempDir dir;
  const std::string folder = dir.make_dir("support");
  dir.write_file("support/flash.alg", "");
  dir.write_file("support/algs/data.alg", "");
  dir.write_file("outside.alg", "");
  // One link leaves the folder and the other stays inside, so the test shows that the link's
  // target decides and not the place of the link.
  ASSERT_EQ(::symlink((dir.path() + "/outside.alg").c_str(), (folder + "/link.alg").c_str()), 0);
  ASSERT_EQ(::symlink((folder + "/flash.alg").c_str(), (folder + "/inner.alg").c_str()), 0);

  EXPECT_EQ(file_inside_folder(folder, " flash.alg "), folder + "/flash.alg");
  EXPECT_EQ(file_inside_folder(folder + "/", "algs/data.alg"), folder + "/algs/data.alg");
  // The returned path is the resolved target, not the name of the link.
  EXPECT_EQ(file_inside_folder(folder, "inner.alg"), folder + "/flash.alg");
  for (const std::string& refused :
       {std::string("../outside.alg"), folder + "/flash.alg", std::string("link.alg"),
        std::string("algs/../flash.alg"), std::string("algs"), std::string(""), std::string("none.alg")}) {
    // Refusal does not depend only on where a name ends up: the absolute path and
    // algs/../flash.alg both lead to a file inside the folder and still give no result. A folder,
    // an empty name and a file that does not exist are refused too.
    EXPECT_EQ(file_inside_folder(folder, refused), std::nullopt) << refused;
  }
}

}  // namespace
}  // namespace kv::session
