// The kvports program end to end: USB devices scripted for the stand-in
// libusb in a temporary support folder, a programmer on loopback or found by
// broadcast inside a network namespace pair, and the settings file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "kv/testing/temp_dir.h"
#include "kvemu/libusb_standin.h"
#include "kvemu/sap/udp_programmer.h"
#include "netns/child_process.h"
#include "netns/netns_pair.h"

namespace kvtest {
namespace {

class KvportsTool : public ::testing::Test {
 protected:
  KvportsTool() {
    ::chmod(support.path().c_str(), 0700);
    kvemu::LibusbStandin::place(support.path());
    support.write_file("kvemu-usb-devices.txt",
                       "bus=1 vid=4B56 pid=0010 release=0100 id=Kelvane,USB-TH-ARM DEMO,TH0001,REV C\n"
                       "bus=1 vid=4B56 pid=0001 release=0100 ip=192.168.7.9 id=Kelvane,12,HB0007,REV C\n");
  }
  std::string support_option() const { return "--support-folder=" + support.path(); }
  kv::testing::TempDir support;
};

// The added newline ties the match to the end of a printed line, so extra text after the expected
// words fails. The start is not tied: the words may follow other text on the same line.
void expect_line(const std::string& output, const std::string& line) {
  EXPECT_NE(output.find(line + "\n"), std::string::npos) << line << "\nin:\n" << output;
}

TEST_F(KvportsTool, ListsEveryKindOfPortAndOpensTheFirstProbeAndProgrammer) {
  kvemu::sap::ProgrammerConfig config;
  config.device_name = "Loop-Halberd";
  kvemu::sap::ProgrammerModel model(config);
  kvemu::sap::UdpProgrammer server(model);
  std::string output;
  // The server's port is read at run time and passed on, so the program asks where the server
  // listens. Ports 21 and 41 open, but the refused port 20 alone turns the exit status to 1, and
  // the refusal does not undo the other two.
  const int rc =
      run_program({KVPORTS_TOOL, support_option(), "--discover=127.0.0.1",
                   "--device-port=" + std::to_string(server.port()), "--open=21", "--open=41", "--open=20"},
                  &output);
  EXPECT_EQ(rc, 1) << "port 20 is refused\n" << output;
  // The USB programmer HB0007 is in neither count: it shows up only as port 101 in the list below.
  expect_line(output, "USB probes: 1, network programmers: 1, network trace probes: 0");
  expect_line(output, " 21  TH0001               USB-TH-ARM DEMO on USB1 (Name=TH0001) (Autodetected) *");
  expect_line(output, " 41  Loop-Halberd         Halberd on IP 127.0.0.1 (Name=Loop-Halberd) (Autodetected)");
  expect_line(output, "101  HB0007               Halberd on USB1 (Name=HB0007) (Autodetected)");
  // Serial ports are numbered from 191: the COM number is the port minus 190 and the ttyS number
  // is one less, so 229 gives COM39 and ttyS38.
  expect_line(output, "191  COM1                 ttyS0 : Serial Port 1");
  expect_line(output, "229  COM39                ttyS38 : Serial Port 39");
  expect_line(output, "network programmer 1: model Halberd-12");
  expect_line(output, "LOAD_PORT_DRIVER 21 = TRUE (USB probe, port 21)");
  expect_line(output, "LOAD_PORT_DRIVER 41 = TRUE (network programmer, port 41)");
  expect_line(output, "LOAD_PORT_DRIVER 20 = FALSE (refused: no such port)");
}

// Each refusal names the option and its value before anything is looked for.
TEST_F(KvportsTool, NumbersAndAddressesAreCheckedToTheirEndAndTheRefusalNamesTheOption) {
  struct Case {
    const char* option;
    const char* wanted;
  };
  // Values such as "21x", "8738 " and "1.2.3.4.5" begin well and fail only at their end, which
  // catches a parser that stops at the first bad character. 65536 is one above the limit. Zero is
  // refused as a device port but lies within the range for --open.
  const Case cases[] = {
      {"--open=21x", "a number from 0 to 65535"},
      {"--open=", "a number from 0 to 65535"},
      {"--open=-1", "a number from 0 to 65535"},
      {"--open=65536", "a number from 0 to 65535"},
      {"--device-port=8738 ", "a number from 1 to 65535"},
      {"--device-port=0", "a number from 1 to 65535"},
      {"--discover=127.0.0.1x", "a dotted IPv4 address"},
      {"--discover=1.2.3.4.5", "a dotted IPv4 address"},
      {"--discover=1.2.3.256", "a dotted IPv4 address"},
      {"--discover=", "a dotted IPv4 address"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(run_program({KVPORTS_TOOL, c.option}, &output), 2) << c.option;
    EXPECT_NE(output.find(std::string("kvports: ") + c.option + " refused: " + c.wanted), std::string::npos)
        << c.option << "\n" << output;
    EXPECT_NE(output.find("usage: kvports"), std::string::npos) << c.option << "\n" << output;
    // The listing's first line is missing, which shows that the refusal comes before the search
    // and not after it.
    EXPECT_EQ(output.find("USB probes:"), std::string::npos) << "no port was looked for";
  }
}

TEST_F(KvportsTool, ARefusedSupportFolderEndsTheRun) {
  std::string output;
  // The relative path is refused and port 21 is not tried, although the option asks for it.
  EXPECT_EQ(run_program({KVPORTS_TOOL, "--support-folder=relative/folder", "--open=21"}, &output), 1);
  EXPECT_NE(output.find("kvports: support folder relative/folder refused"), std::string::npos) << output;
  EXPECT_EQ(output.find("LOAD_PORT_DRIVER"), std::string::npos) << output;
}

TEST_F(KvportsTool, SettingsFileIsLoadedAndSavedThroughTheHost) {
  // The file names port 20, which the program refuses elsewhere in these tests, so PORT=21 in the
  // saved file can only come from --open.
  const std::string settings = support.write_file("NORLsetup.dsk", "[STARTUP]\nPORT=20\nFREQ_HALBERD=9\n");
  std::string output;
  // No programmer is started for this run; finding none still gives status 0.
  ASSERT_EQ(run_program({KVPORTS_TOOL, support_option(), "--discover=127.0.0.1", "--device-port=9",
                         "--settings=" + settings, "--open=21"},
                        &output),
            0)
      << output;
  expect_line(output, "Settings: port 21 (), interface 1");
  const std::string saved = kv::testing::read_file(settings);
  EXPECT_NE(saved.find("PORT=21\n"), std::string::npos) << saved;
  // The name was not in the file: it is the serial of the probe opened at port 21. FREQ_HALBERD
  // keeps its value from the file, and SHOWDIALOG is added although the file lacked it.
  EXPECT_NE(saved.find("PORT_NAME_STRING=TH0001\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("FREQ_HALBERD=9\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("SHOWDIALOG=1\n"), std::string::npos) << saved;
}

TEST_F(KvportsTool, SavingKeepsTheLinesOfTheSettingsFileAndLeavesNoTemporaryFile) {
  // Comments, a line without an equals sign and a foreign section stand for what a plain rewrite
  // from parsed keys would lose.
  const std::string settings = support.write_file(
      "NORLsetup.dsk", "; chosen by hand\n[STARTUP]\n# the probe\nPORT=21\nnot a key\n[OTHER]\nmine=1\n");
  std::string output;
  ASSERT_EQ(run_program({KVPORTS_TOOL, support_option(), "--discover=127.0.0.1", "--device-port=9",
                         "--settings=" + settings},
                        &output),
            0)
      << output;
  const std::string saved = kv::testing::read_file(settings);
  // The first text spans four lines, so their order and closeness are checked as well; the other
  // texts need only be present somewhere.
  for (const char* line : {"; chosen by hand\n[STARTUP]\n# the probe\nPORT=21\n", "not a key\n",
                           "[OTHER]\nmine=1\n", "SHOWDIALOG=1\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line << "\nin:\n" << saved;
  // The trailing dot in the searched name lets the settings file itself pass and catches only
  // names that continue after it.
  for (const auto& entry : std::filesystem::directory_iterator(support.path()))
    EXPECT_EQ(entry.path().filename().string().find("NORLsetup.dsk."), std::string::npos) << entry.path();
}

// A file that is no settings file is named and left byte for byte; nothing is opened.
TEST_F(KvportsTool, RefusesASettingsFileThatIsNotIni) {
  const std::string fifo = support.file("fifo.dsk");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* why;
  };
  // The binary text needs its explicit length of 16 (4 + 2 + 9 + 1), since a plain literal would
  // end at the first zero byte. It holds a valid section header, so finding one is not enough to
  // pass as INI. The literal is split after \x7F because the E that follows would otherwise be
  // read as another hex digit.
  const Case cases[] = {
      {support.write_file("notes.txt", "{\"port\": 21}\n"), "is not an INI file"},
      {support.write_file("binary.dsk", std::string("\x7F"
                                                    "ELF\0\0[STARTUP]\n",
                                                    16)),
       "is not an INI file"},
      {fifo, "is not a regular file"},
      {support.path(), "is not a regular file"},
  };
  for (const Case& c : cases) {
    // Only regular files are read: opening a fifo that has no writer would block the test, and a
    // folder has no bytes to compare.
    const std::string before = std::filesystem::is_regular_file(c.path) ? kv::testing::read_file(c.path) : "";
    std::string output;
    EXPECT_EQ(run_program({KVPORTS_TOOL, support_option(), "--settings=" + c.path, "--open=21"}, &output), 1)
        << output;
    EXPECT_NE(output.find("kvports: settings file " + c.path + " " + c.why + "; it is left as it is"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("LOAD_PORT_DRIVER"), std::string::npos) << output;
    if (std::filesystem::is_regular_file(c.path)) {
      EXPECT_EQ(kv::testing::read_file(c.path), before);
    }
  }
}

TEST_F(KvportsTool, FindsAProgrammerByBroadcastInANetworkNamespace) {
  // Where namespaces cannot be set up the test is skipped with the reason, not failed.
  if (std::string reason = NetnsPair::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  NetnsPair pair;
  ChildProcess emulator(
      NetnsPair::inside(pair.b(), {KVSAP_EMULATOR, "--listen=0.0.0.0:8738", "--name=Netns-Halberd"}));
  // The program must not start before the emulator is ready, or its broadcast could go out with
  // nobody listening.
  ASSERT_TRUE(emulator.wait_for_line_containing("READY", 10000));
  std::string output;
  ASSERT_EQ(run_program(NetnsPair::inside(pair.a(), {KVPORTS_TOOL, support_option(), "--open=41"}), &output),
            0)
      << output;
  expect_line(output,
              " 41  Netns-Halberd        Halberd on IP 192.0.2.2 (Name=Netns-Halberd) (Autodetected)");
  expect_line(output, "LOAD_PORT_DRIVER 41 = TRUE (network programmer, port 41)");
}

}  // namespace
}  // namespace kvtest
