// The direct settings-file routines against Python's configparser (which
// reads what they write and writes what they read), their log lines, and
// files they must not take or cannot write.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "kv/prog/support/settings_file.h"
#include "kv/testing/temp_dir.h"
#include "python_oracle.h"
#include "support_fixture.h"

namespace prog_support_test {
namespace {

using kv::prog::GET_INI_BOOLEAN_REAL;
using kv::prog::PUT_INI_BOOLEAN_REAL;
using kv::prog::PUT_INI_INTEGER_REAL;
using kv::prog::PUT_INI_STRING_REAL;
using kv::prog::read_ini_sections;

// Prints section, key and value of every setting, one per line, "|" between.
constexpr const char* kReadWithConfigparser = R"(
import configparser, sys
parser = configparser.ConfigParser(interpolation=None)
parser.read(sys.argv[1])
for section in parser.sections():
    for key, value in parser.items(section):
        print(section + "|" + key + "|" + value)
)";

// Setting optionxform to str keeps the keys' mixed case; configparser would otherwise write them
// in lower case, and the reader's search without regard to case would be tested less.
constexpr const char* kWriteWithConfigparser = R"(
import configparser, sys
parser = configparser.ConfigParser(interpolation=None)
parser.optionxform = str
parser["startup"] = {"Port": "21", "Use_Swd": "1", "Name": "probe one"}
parser["Other"] = {"flag": "0"}
with open(sys.argv[1], "w") as f:
    parser.write(f)
)";

class SettingsFileTest : public SupportTest {};

TEST_F(SettingsFileTest, PythonReadsBackWhatTheWritersStoreUnderUpperCaseNames) {
  if (!python_available()) GTEST_SKIP() << "python3 is not installed";
  const std::string file = folder.file("settings.ini");
  PUT_INI_STRING_REAL(file, "startup", "name", "probe one");
  PUT_INI_INTEGER_REAL(file, "startup", "port", -21);
  PUT_INI_BOOLEAN_REAL(file, "Startup", "use_swd", true);
  PUT_INI_BOOLEAN_REAL(file, "other", "flag", false);
  // The second write replaces the value where it stands, so name is still listed before port.
  PUT_INI_STRING_REAL(file, "startup", "name", "probe two");
  // configparser lowers keys but leaves section names as they are. The capital STARTUP therefore
  // comes from the file itself, and "startup" and "Startup" have landed in one section.
  EXPECT_EQ(run_python(kReadWithConfigparser, {file}),
            "STARTUP|name|probe two\nSTARTUP|port|-21\nSTARTUP|use_swd|1\nOTHER|flag|0\n");
  // The log shows the number as 32-bit hex, 0x100000000 - 0x15 = FFFFFFEB, while the file holds
  // the decimal -21.
  EXPECT_TRUE(logged("PUT_INI_INTEGER_REAL(" + file + ",startup,port,FFFFFFEB)"));
  EXPECT_TRUE(logged("PUT_INI_BOOLEAN_REAL(" + file + ",Startup,use_swd,TRUE)"));
  EXPECT_TRUE(logged("PUT_INI_STRING_REAL(" + file + ",startup,name,probe two)"));
}

TEST_F(SettingsFileTest, TheReaderFindsWhatPythonWroteWithoutRegardToCase) {
  if (!python_available()) GTEST_SKIP() << "python3 is not installed";
  const std::string file = folder.file("written.ini");
  run_python(kWriteWithConfigparser, {file});
  // The default is the opposite of the expected answer, here and in the next two reads, so a
  // setting that was not found could not pass for one that was.
  EXPECT_TRUE(GET_INI_BOOLEAN_REAL(file, "STARTUP", "USE_SWD", false));
  EXPECT_TRUE(logged("GET_INI_BOOLEAN_REAL(" + file + ",STARTUP,USE_SWD,FALSE)=TRUE"));
  EXPECT_FALSE(GET_INI_BOOLEAN_REAL(file, "other", "FLAG", true)) << "\"0\" is false";
  // Port holds "21", which begins with 2 and so reads as false despite the default of true.
  EXPECT_FALSE(GET_INI_BOOLEAN_REAL(file, "startup", "port", true)) << "only a text beginning with 1 is true";
  EXPECT_TRUE(GET_INI_BOOLEAN_REAL(file, "startup", "missing", true)) << "the default";
  std::vector<std::string> sections;
  ASSERT_TRUE(read_ini_sections(file, &sections));
  EXPECT_EQ(sections, (std::vector<std::string>{"startup", "Other"}));
  // Without a list to fill, the reader answers false even for a readable file.
  EXPECT_FALSE(read_ini_sections(file, nullptr));
}

TEST_F(SettingsFileTest, AnEmptySectionOrKeyTouchesNoFileAndLogsNothing) {
  const std::string file = folder.file("untouched.ini");
  PUT_INI_STRING_REAL(file, "STARTUP", "", "x");
  PUT_INI_INTEGER_REAL(file, "", "PORT", 1);
  // With an empty key the caller's default comes back, and no line is logged.
  EXPECT_TRUE(GET_INI_BOOLEAN_REAL(file, "STARTUP", "", true));
  struct stat info {};
  EXPECT_NE(::stat(file.c_str(), &info), 0) << "no file was created";
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SettingsFileTest, ABareNameLiesInTheSupportFolderAndAMissingFileHasNoSections) {
  // A name without a folder is resolved against the support folder, which the fixture has pointed
  // at its temporary folder.
  PUT_INI_BOOLEAN_REAL("bare.ini", "A", "B", true);
  EXPECT_EQ(kv::testing::read_file(folder.file("bare.ini")), "[A]\nB=1\n");
  // The list starts with an entry to show that the reader empties it. A missing file counts as
  // success with no sections, unlike a file that is not INI text.
  std::vector<std::string> sections{"left over"};
  EXPECT_TRUE(read_ini_sections("none.ini", &sections));
  EXPECT_TRUE(sections.empty());
}

TEST_F(SettingsFileTest, AFileThatIsNoIniTextIsNeitherReadNorOverwritten) {
  // The length is given because the text contains a zero byte, at which a plain C string would
  // end. The literal is split after \x7f because the E that follows is a hex digit and would be
  // taken into the escape.
  const std::string binary(
      "\x7f"
      "ELF\0\1\2",
      7);
  const std::string file = folder.write_file("program.ini", binary);
  PUT_INI_STRING_REAL(file, "STARTUP", "PORT", "21");
  // A writer must read the file before changing it, so a file it cannot parse stays as it was,
  // byte for byte, and the host is told.
  EXPECT_EQ(kv::testing::read_file(file), binary);
  EXPECT_TRUE(host_said("Error reading from INI File"));
  EXPECT_TRUE(GET_INI_BOOLEAN_REAL(file, "STARTUP", "PORT", true));
  std::vector<std::string> sections;
  EXPECT_FALSE(read_ini_sections(file, &sections));
}

// /proc takes no new files, not even from root.
TEST_F(SettingsFileTest, AFileThatCannotBeWrittenIsReportedNotPassedOverSilently) {
  // The file does not exist, which is no read error, so the failed write is the one message
  // expected.
  PUT_INI_INTEGER_REAL("/proc/kvprog-settings.ini", "STARTUP", "PORT", 22);
  EXPECT_TRUE(host_said("Error writing to INI File"));
  EXPECT_FALSE(host_said("Error reading from INI File"));
}

}  // namespace
}  // namespace prog_support_test
