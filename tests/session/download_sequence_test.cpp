// A download's programming run on the scripted programming library: the
// commands of each sequence, the CRC short cut, the VM fall-back, each
// failing step with its code, line and state, the algorithm choice, the
// unlock and erase settings, and the RAM bytes through the debug library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "download_fixture.h"
#include "kv/session/option_fields.h"
#include "kv/session/session_core.h"
#include "programming_algorithm.h"
#include "session_record.h"
#include "session_settings.h"

// The third argument carries text as a plain pointer, hence the const_cast in the callers. In
// these tests, code 59010000 starts a flash load, 59010001 adds an object file and 59010002 ends
// it, while 59010003 sets the erase command and 59010004 asks for the unlock. An answer of 1 means
// taken, 0 means refused.
extern "C" std::uint8_t special_features(std::uint32_t, std::uint8_t, void*);

namespace kv::sessionlib {
namespace {

using session::session_core;
using testing::Bytes;
using testing::kRamStart;
using testing::StateEntry;
using Commands = std::vector<std::string>;

// A download that reaches the programmer leaves two entries in the state ring: the reset, then one
// of the two results below. The comparisons are on the whole ring, so an extra or missing entry
// fails the test as well.
const StateEntry kReset{engine::tgt_Reset, ""};
const StateEntry kSucceeded{engine::tgt_Message, "Flash Programming Successful."};
const StateEntry kFailed{engine::tgt_Error, "Error During Flash Programming."};
// The text after the semicolon is part of the command sent to the programmer, so the comparison
// needs it to the last character.
constexpr const char* kWait = "WA     ; Wait for user to acknowledge error";

// Each test starts from a fresh session, scripts the programmer's answers, runs a download and
// then compares the commands the scripted library received. A command without a scripted answer
// succeeds with 0; a list such as 1,0 answers the first call with 1 and the second with 0, and a
// single value also holds for a repeated call.
class DownloadSequence : public testing::DownloadFixture {
 protected:
  void SetUp() override { start_session(); }
  // CM takes the full path of the algorithm file, so the expected command is built from the folder
  // that the fixture wrote the description into.
  std::string choose(const std::string& file = "kvtest.alg") const {
    return "CM " + description_folder() + file;
  }
  // The 64 bytes lie at 1000, well below the RAM range, so the download cannot finish without the
  // programming library.
  std::uint32_t flash_download() { return download({{0x1000, Bytes(0x40, 0xA5)}}); }
};

// The expected list is the common start, reset and algorithm choice, followed by what the sequence
// adds. In sequences 0 and 1 the first VC is the check that could save the programming, and the
// second is the real verification.
TEST_F(DownloadSequence, EachSequenceSendsItsCommands) {
  struct Case {
    std::uint8_t sequence;
    const char* status;
    Commands after_algorithm;
  };
  const Case cases[] = {
      {0,
       "Programming sequency is : erase, blank check, program, and verify {default}",
       {"VC", "EM", "PM", "VC", "RE"}},
      {1, "Programming sequency is : program and verify", {"VC", "PM", "VC", "RE"}},
      {2, "Programming sequency is : verify only", {"VC", "RE"}},
      {3, "Programming sequency is : erase only", {"EM", "RE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.sequence));
    // Any CRC check before the verify step finds the flash different.
    script(c.sequence < 2 ? "VC 1,0\n" : "VC 0\n");
    // The comparison below takes the full list of commands, so those of the previous case must be
    // gone before this download begins.
    forget_calls();
    sandbox.host.clear_output();
    session_settings().programming_sequence = c.sequence;
    EXPECT_EQ(flash_download(), 1u);
    Commands expected{"RE", choose()};
    expected.insert(expected.end(), c.after_algorithm.begin(), c.after_algorithm.end());
    EXPECT_EQ(programmer_commands(), expected);
    EXPECT_TRUE(host_said(c.status));
    EXPECT_EQ(state_ring(), (std::vector<StateEntry>{kReset, kSucceeded}));
    // The library is loaded for one run only; its closing call has to come after the last command,
    // otherwise the next case would start with a library still open.
    EXPECT_TRUE(programming_calls().back() == "prog_close_interface") << "unloaded after the run";
  }
}

// Nothing is scripted, so the first VC answers 0 and the run goes straight to the final reset. The
// download still counts as a success, and EM and PM must not appear. Only the sequences that
// program are tried, since the others have nothing to skip.
TEST_F(DownloadSequence, FlashThatAlreadyHoldsTheImageIsNotProgrammedAgain) {
  for (std::uint8_t sequence : {0, 1}) {
    forget_calls();
    sandbox.host.clear_output();
    session_settings().programming_sequence = sequence;
    EXPECT_EQ(flash_download(), 1u);
    EXPECT_EQ(programmer_commands(), (Commands{"RE", choose(), "VC", "RE"}));
    EXPECT_TRUE(host_said("Application verified in memory. No need to reprogram."));
    EXPECT_EQ(state_ring(), (std::vector<StateEntry>{kReset, kSucceeded}));
  }
}

// Each script lets the steps before the failing one succeed. The list of commands therefore shows
// two things at once: how far the run got, and that nothing but the wait command followed the
// failure.
TEST_F(DownloadSequence, AFailingStepStopsTheRunWithItsCodeAndLine) {
  struct Case {
    const char* script;
    bool unlock;
    // Unlocking and erasing share code 18, so only the error line tells them apart. A verification
    // that fails through VC and one that fails through VM share both code 20 and the line.
    std::int32_t code;
    const char* line;
    Commands commands;
  };
  // The order of the rows follows the order of the steps. In the row with VC 1 alone, the first VC
  // merely says that the flash differs, which is no failure; the same answer after PM is one, with
  // code 20. VC 33 means the command is not available, so there VM decides.
  const Case cases[] = {
      {"RE 4\n", false, 16, "Error Resetting device for programming.", {"RE"}},
      {"CM 1\n", false, 17, "Error loading programming algorithm - load aborted.", {"RE", "CM"}},
      {"VC 1\nUN 3\n", true, 18, "Error Unlocking flash of device", {"RE", "CM", "VC", "UN"}},
      {"VC 1\nEM 2\n", false, 18, "Error Erasing flash of device", {"RE", "CM", "VC", "EM"}},
      {"VC 1\nPM 5\n", false, 19, "Error Programming flash of device", {"RE", "CM", "VC", "EM", "PM"}},
      {"VC 1\n", false, 20, "Error verifying flash of device", {"RE", "CM", "VC", "EM", "PM", "VC"}},
      {"VC 33\nVM 7\n",
       false,
       20,
       "Error verifying flash of device",
       {"RE", "CM", "VC", "EM", "PM", "VC", "VM"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    forget_calls();
    sandbox.host.clear_output();
    script(c.script);
    // Set in every case, also to false, because the record outlives a case and the unlock row
    // would otherwise add UN to the rows after it.
    session_record().unlock_before_erase = c.unlock;
    EXPECT_EQ(flash_download(), 0u);
    EXPECT_EQ(session_core().programming_error_code, c.code);
    // The specific line and the general one must each appear exactly once, so a failure that is
    // reported again on the way out is noticed.
    EXPECT_EQ(error_lines(c.line), 1);
    EXPECT_EQ(error_lines("Error occured during Flash programming."), 1);
    // CM carries a path and WA a remark, so only the word before the first space is compared. A
    // command without a space is kept whole, because find then gives npos.
    Commands words;
    for (const std::string& command : programmer_commands())
      words.push_back(command.substr(0, command.find(' ')));
    Commands expected = c.commands;
    expected.push_back("WA");
    EXPECT_EQ(words, expected);
    EXPECT_EQ(programmer_commands().back(), kWait);
    EXPECT_EQ(state_ring(), (std::vector<StateEntry>{kReset, kFailed}));
    EXPECT_TRUE(session_core().verified_ranges.empty());
  }
}

// The answer 33 comes twice. Before the erase it only means that the flash is not known to match,
// so programming goes ahead without VM; after PM it brings in VM, whose 0 makes the run a success.
// The error line is expected once, for the second VC only.
TEST_F(DownloadSequence, VcThatTheAlgorithmLacksFallsBackToVm) {
  script("VC 33\nVM 0\n");
  EXPECT_EQ(flash_download(), 1u);
  EXPECT_EQ(programmer_commands(), (Commands{"RE", choose(), "VC", "EM", "PM", "VC", "VM", "RE"}));
  EXPECT_EQ(error_lines("VC is not implemented, falling back to VM"), 1);
  EXPECT_EQ(state_ring(), (std::vector<StateEntry>{kReset, kSucceeded}));
}

// The algorithm is chosen in steps: the alternative path wins over the index, the index picks the
// description's entry, and the high-speed flag tries that entry's fast file first. If the fast
// file is refused, the device is reset and the normal file is tried.
TEST_F(DownloadSequence, TheAlgorithmFileFollowsTheIndexTheAlternativeAndTheHighSpeedFlag) {
  // Index 0 uses the keys without a number and index 2 the keys with a 2, so each index has a
  // normal and a high-speed file of its own.
  start_session(
      "FLASHALGHIGHSPEED=fast.alg\nNUMALTALGS=2\nFLASHALG2=second.alg\nFLASHALG2_HIGHSPEED=second_fast."
      "alg\n");
  for (const char* file : {"fast.alg", "second.alg", "second_fast.alg"})
    dir.write_file("ide/dbgplug/Kelvane/supportFiles_ARM/Kelvane/Test/" + std::string(file), "algorithm\n");
  const std::string alternative = dir.write_file("mine.alg", "algorithm\n");
  vesk_data_struct& state = session_record().state;
  struct Case {
    const char* why;
    std::uint8_t index;
    bool use_alternative;
    bool high_speed;
    const char* script;
    Commands choices;
    bool loaded;
  };
  const std::string own = "CM " + alternative;
  // The answer 1 to CM is accepted for a high-speed file, although the same answer aborts the load
  // of a normal one with code 17. With 2,0 the fast file is refused and the normal one loads; with
  // 2,3 both fail. The alternative has one path for both speeds, so the second attempt names the
  // same file again.
  const Case cases[] = {
      {"index 0", 0, false, false, "", {choose()}, true},
      {"index 2", 2, false, false, "", {choose("second.alg")}, true},
      {"the alternative path", 2, true, false, "", {own}, true},
      {"high speed taken with 1", 0, false, true, "CM 1\n", {choose("fast.alg")}, true},
      {"high speed refused",
       2,
       false,
       true,
       "CM 2,0\n",
       {choose("second_fast.alg"), "RE", choose("second.alg")},
       true},
      {"high speed refused and the normal file failing",
       0,
       false,
       true,
       "CM 2,3\n",
       {choose("fast.alg"), "RE", choose()},
       false},
      {"the alternative, high speed", 0, true, true, "CM 5,0\n", {own, "RE", own}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    forget_calls();
    script(c.script);
    session::algorithm_index(state) = c.index;
    session::use_alternative_algorithm(state) = c.use_alternative ? 1 : 0;
    // The path is filled in for every case, including those with the switch off, which shows that
    // the switch decides and not the presence of a path.
    assign(session::alternative_algorithm_path(state), alternative);
    // The choice is tested without a download around it, so the test has to load the library
    // before the call and unload it after.
    ASSERT_TRUE(session::load_prog_library());
    // Loading the library clears the flag; only the library itself could set it again.
    session_core().high_speed_algorithm = c.high_speed;
    EXPECT_EQ(load_programming_algorithm(), c.loaded);
    session::unload_prog_library();
    EXPECT_EQ(programmer_commands(), c.choices);
    // A refused high-speed file leaves no error code behind when the normal file then loads; 17
    // remains only if the last attempt fails too.
    EXPECT_EQ(session_core().programming_error_code, c.loaded ? 0 : 17);
  }
}

// Both settings come through the feature export and take effect in the next download: UN goes in
// before the erase, and the host's command replaces EM.
TEST_F(DownloadSequence, UnlockAndTheEraseCommandFromTheHost) {
  script("VC 1,0\n");
  // The range after ER is passed on to the programmer word for word.
  ASSERT_EQ(special_features(0x59010003, 0, const_cast<char*>("ER 0 FFF")), 1);
  ASSERT_EQ(special_features(0x59010004, 0, nullptr), 1);
  EXPECT_EQ(flash_download(), 1u);
  EXPECT_EQ(programmer_commands(), (Commands{"RE", choose(), "VC", "UN", "ER 0 FFF", "PM", "VC", "RE"}));

  // The text goes to the programmer as a command, so it must be one single erase command. Refused
  // are other commands, an erase with a second line after it, an empty text, and an erase that
  // stands only in the remark behind GO. A refusal keeps the command set before.
  for (const char* refused : {"CM /tmp/other.alg", "EM\nGO", "PM", "", "GO ; EM"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(special_features(0x59010003, 0, const_cast<char*>(refused)), 0);
    EXPECT_EQ(session_record().erase_command, "ER 0 FFF");
  }
}

// EO is an erase command and is taken over. CM is not, so the session keeps the default EM instead
// of loading some other algorithm in the erase step.
TEST_F(DownloadSequence, TheDescriptionsEraseCommandIsTakenAtStartUpWhenItIsOne) {
  for (const auto& [key, command] :
       {std::pair{"ERASEDEFAULTCOMMAND=EO\n", "EO"}, std::pair{"ERASEDEFAULTCOMMAND=CM other.alg\n", "EM"}}) {
    SCOPED_TRACE(key);
    describe(testing::kDevice,
             std::string("[RUNCONTROL]\n") + key + "[" + testing::kDevice + "]\n" + testing::kDeviceKeys);
    // The description is read when the session starts, so the open session must be closed before
    // the new text can count.
    close_interface();
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(session_record().erase_command, command);
  }
}

// GO takes the place of the final reset only if the whole download is finished by then. A failed
// verification ends in the wait command instead, and RAM bytes still to be written keep the
// closing RE.
TEST_F(DownloadSequence, RunAfterProgrammingStartsTheCodeOnlyWhenEverythingIsDone) {
  session_settings().run_after_programming = 1;
  script("VC 1,0\n");
  EXPECT_EQ(flash_download(), 1u);
  EXPECT_EQ(programmer_commands().back(), "GO");
  EXPECT_EQ(state_ring(), (std::vector<StateEntry>{kReset, kSucceeded}));

  forget_calls();
  script("VC 1\n");
  EXPECT_EQ(flash_download(), 0u) << "a failed verification is not answered as success";
  EXPECT_EQ(programmer_commands().back(), kWait);
  EXPECT_EQ(state_ring(), (std::vector<StateEntry>{kReset, kFailed}));

  forget_calls();
  script("VC 1,0\n");
  const Bytes ram(0x20, 0x3C);
  // The debug library writes the RAM half after the programmer has finished. Code started by GO
  // could run before its data is there, so the last command has to stay RE.
  EXPECT_EQ(download({{0x1000, Bytes(0x40, 0xA5)}, {kRamStart + 0x100, ram}}), 1u);
  EXPECT_EQ(programmer_commands().back(), "RE") << "the RAM bytes come before the run";
  EXPECT_EQ(target_bytes(kRamStart + 0x100, 0x20), ram);
}

// The address decides the way each byte takes. The scripted programmer does not change the
// target's memory, so a flash address that still reads 0 proves that the debug library did not
// write there.
TEST_F(DownloadSequence, RamBytesGoThroughTheDebugLibraryAndFlashBytesToTheProgrammer) {
  script("VC 1,0\n");
  const Bytes ram{1, 2, 3, 4, 5, 6, 7, 8};
  // The RAM range's last eight bytes, up to 2000FFFF: RAM bytes all.
  constexpr std::uint32_t kRamEnd = kRamStart + 0xFFF8;
  EXPECT_EQ(download({{0x1000, Bytes(0x40, 0xA5)}, {kRamEnd, ram}}), 1u);
  EXPECT_EQ(target_bytes(kRamEnd, 8), ram);
  EXPECT_EQ(target_bytes(0x1000, 0x40), Bytes(0x40, 0)) << "flash bytes are not written by the debug library";
  const std::vector<std::string> calls = programming_calls();
  // The library is told the number of bytes and their span: 64 bytes from 1000 end at 103F. The
  // RAM bytes must not show up in either figure.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "prog_done_adding_bytes_to_storage 64 1000-103F"),
            calls.end());

  forget_calls();
  engine::clear_state_ring();
  EXPECT_EQ(download({{kRamStart, ram}}), 1u);
  EXPECT_TRUE(programming_calls().empty()) << "an image wholly in RAM loads no programming library";
  EXPECT_EQ(target_bytes(kRamStart, 8), ram);
  // With no programming run there is no success message, so the reset stands alone in the ring.
  EXPECT_EQ(state_ring(), (std::vector<StateEntry>{kReset}));

  // One run from below the RAM range into it: its flash half goes to the
  // programmer, its RAM half to the target.
  forget_calls();
  Bytes across(16);
  // The bytes run from 40 to 4F, each one different. The first eight belong below the RAM start
  // and the last eight, 48 to 4F, in RAM, so a split that is off by one byte changes the
  // comparison.
  for (std::size_t i = 0; i < across.size(); ++i) across[i] = static_cast<std::uint8_t>(0x40 + i);
  EXPECT_EQ(download({{kRamStart - 8, across}}), 1u);
  EXPECT_EQ(target_bytes(kRamStart, 8), Bytes(across.begin() + 8, across.end()));
  const std::vector<std::string> across_calls = programming_calls();
  EXPECT_NE(std::find(across_calls.begin(), across_calls.end(),
                      "prog_done_adding_bytes_to_storage 8 1FFFFFF8-1FFFFFFF"),
            across_calls.end())
      << ::testing::PrintToString(across_calls);
}

// After a success the ranges that the programmer reports are kept, and reads inside them are
// answered from the downloaded image. The scripted programmer leaves the target at 0, so the
// content shows where a read was answered: 64 bytes come from the image, 63 from the target.
TEST_F(DownloadSequence, AfterASuccessfulRunTheVerifiedRangesAreReadFromTheImage) {
  script("VC 1,0\nRANGES 1000-10FF\n");
  Bytes image(0x100);
  // Multiplying by 7 gives 256 different byte values over the 256 bytes, so data taken from a
  // wrong offset cannot match.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(download({{0x1000, image}}), 1u);
  ASSERT_EQ(session_core().verified_ranges.size(), 1u);
  EXPECT_EQ(target_bytes(0x1040, 64), Bytes(image.begin() + 0x40, image.begin() + 0x80));
  EXPECT_EQ(target_bytes(0x1040, 63), Bytes(63, 0)) << "a short read goes to the target";
  // The programmer still offers its range, but the verification fails, so the range of the earlier
  // success must go and no new one may replace it.
  script("VC 1\nRANGES 1000-10FF\n");
  EXPECT_EQ(download({{0x1000, image}}), 0u);
  EXPECT_TRUE(session_core().verified_ranges.empty());
}

// The image holds bytes on both sides of the verified range, so only the
// range's bounds decide; the scripted programmer leaves the target's bytes 0.
TEST_F(DownloadSequence, OnlyReadsWhollyInsideAnUntouchedVerifiedRangeComeFromTheImage) {
  script("VC 1,0\nRANGES 1000-10FF\n");
  Bytes image(0x200);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
  ASSERT_EQ(download({{0x1000, image}}), 1u);
  const Bytes last_64(image.begin() + 0xC0, image.begin() + 0x100);
  // The read covers 10C0 to 10FF and just fits. Moved up by one byte it ends at 1100, outside the
  // range, and the whole read goes to the target, not only its last byte.
  EXPECT_EQ(target_bytes(0x10C0, 64), last_64) << "ending on the range's last byte";
  EXPECT_EQ(target_bytes(0x10C1, 64), Bytes(64, 0)) << "ending one byte past the range";
  const Bytes written{0xEE};
  std::uint32_t done = 0;
  // No download is open here, so the write goes straight to the target. Address 1100 is the first
  // one behind the range.
  write_bytes(0x1100, written.data(), 1, &done);
  EXPECT_EQ(target_bytes(0x10C0, 64), last_64) << "a write beside the range keeps it";
  write_bytes(0x10FF, written.data(), 1, &done);
  // The target holds 0 except for the byte just written at 10FF. Data from the image would hide
  // that write from the reader.
  Bytes target(64, 0);
  target.back() = 0xEE;
  EXPECT_EQ(target_bytes(0x10C0, 64), target) << "a write into the range sends its reads to the target";
}

// Ending without a start answers 0 with a warning. A second start drops the bytes collected so
// far, so the end that follows succeeds with nothing to program and the earlier RAM bytes never
// reach the target.
TEST_F(DownloadSequence, DownloadsNeedTheirStartAndStartAgainEmptiesTheImage) {
  log.clear();
  EXPECT_EQ(end_download(), 0u);
  EXPECT_TRUE(logged("Warning - Not Downloading"));
  start_download();
  const Bytes first(0x10, 0x11);
  std::uint32_t written = 0;
  // During a download a write only goes into the image; that is why the target still reads 0 at
  // the end.
  write_bytes(kRamStart + 0x400, first.data(), 0x10, &written);
  start_download();
  EXPECT_EQ(end_download(), 1u);
  EXPECT_TRUE(host_said("Warning: No data was programmed in FLASH"));
  EXPECT_EQ(target_bytes(kRamStart + 0x400, 0x10), Bytes(0x10, 0));
}

// Without the algorithm file the programming library does not load. The download answers 0 with
// code 994, yet its RAM half does not depend on that library and is still written.
TEST_F(DownloadSequence, AProgrammingLibraryThatCannotLoadProgramsNothingButRamBytesAreWritten) {
  std::filesystem::remove(description_folder() + "kvtest.alg");
  const Bytes ram{9, 8, 7};
  EXPECT_EQ(download({{0x1000, Bytes(4, 1)}, {kRamStart, ram}}), 0u);
  EXPECT_EQ(session_core().programming_error_code, 994);
  EXPECT_TRUE(programming_calls().empty());
  EXPECT_EQ(target_bytes(kRamStart, 3), ram);
  EXPECT_EQ(state_ring(), (std::vector<StateEntry>{kReset, kFailed}));
}

}  // namespace
}  // namespace kv::sessionlib

namespace kv::sessionlib {
namespace {

// One S3 record per piece, with its count and checksum.
std::string srecord_file(std::uint32_t address, const testing::Bytes& bytes) {
  char text[8];
  std::string line = "S3";
  // The count covers the four address bytes, the data and the checksum byte: 32 data bytes give 25
  // in hexadecimal. It has to fit in one byte, so a piece may hold at most 250 bytes.
  const auto count = static_cast<std::uint8_t>(bytes.size() + 5);
  std::uint32_t sum = count;
  std::snprintf(text, sizeof text, "%02X", count);
  line += text;
  // The address goes out with its highest byte first, so 1000 becomes 00001000.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<std::uint8_t>(address >> shift);
    sum += byte;
    std::snprintf(text, sizeof text, "%02X", byte);
    line += text;
  }
  for (std::uint8_t byte : bytes) {
    sum += byte;
    std::snprintf(text, sizeof text, "%02X", byte);
    line += text;
  }
  // The checksum is the inverted low byte of the sum over count, address and data. One byte 01 at
  // 20000000 sums to 06 + 20 + 01 = 27, which gives D8.
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(~sum & 0xFF));
  return line + text + "\nS70500000000FA\n";
}

// These tests go through the feature export as the host does: start the load, add files, end it.
// The files are read and programmed at the end of the load, and the answer to that last call is
// the result.
class FlashLoad : public testing::DownloadFixture {
 protected:
  void SetUp() override { start_session(); }
  std::uint8_t feature(std::uint32_t code, std::uint8_t set, const std::string& text = "") {
    return special_features(code, set, const_cast<char*>(text.c_str()));
  }
};

// The overlay starts two bytes into the second file's data, so 1, 2, 3, 4 becomes 1, 2, 9, 9. In
// any other order the 3 and 4 would survive. The flash file alone accounts for the 32 bytes handed
// to the programmer.
TEST_F(FlashLoad, FilesAreDownloadedInListOrder) {
  script("VC 1,0\n");
  const std::string first = dir.write_file("first.s19", srecord_file(0x1000, Bytes(0x20, 0x11)));
  const std::string second = dir.write_file("second.s19", srecord_file(kRamStart + 0x10, Bytes{1, 2, 3, 4}));
  const std::string overlay = dir.write_file("overlay.s19", srecord_file(kRamStart + 0x12, Bytes{9, 9}));
  ASSERT_EQ(feature(0x59010000, 0), 1);
  for (const std::string& file : {first, second, overlay}) ASSERT_EQ(feature(0x59010001, 1, file), 1);
  EXPECT_EQ(feature(0x59010002, 0), 1);
  EXPECT_EQ(target_bytes(kRamStart + 0x10, 4), (Bytes{1, 2, 9, 9})) << "the later file's bytes win";
  const std::vector<std::string> calls = programming_calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "prog_done_adding_bytes_to_storage 32 1000-101F"),
            calls.end());
  EXPECT_EQ(programmer_commands(), (Commands{"RE", choose(), "VC", "EM", "PM", "VC", "RE"}));
}

TEST_F(FlashLoad, AListedFileThatDoesNotLoadProgramsNothing) {
  const std::string flash = dir.write_file("flash.s19", srecord_file(0x1000, Bytes(0x20, 0x11)));
  const std::string ram = dir.write_file("ram.s19", srecord_file(kRamStart + 0x20, Bytes{1, 2, 3, 4}));
  std::string bad_checksum = srecord_file(0x3000, Bytes{5, 6});
  // Flipping the lowest bit of the last checksum digit turns BD into BE. The record stays well
  // formed, so the checksum is the only reason to refuse it.
  bad_checksum[bad_checksum.find('\n') - 1] ^= 1;
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"missing", dir.path() + "/absent.s19"},
      {"a wrong checksum", dir.write_file("broken.s19", bad_checksum)},
      {"no object file", dir.write_file("notes.txt", "just words\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forget_calls();
    sandbox.host.clear_output();
    ASSERT_EQ(feature(0x59010000, 0), 1);
    // The bad file stands between two good ones. The first must not be programmed although it was
    // readable, and the RAM file behind it must not be written.
    for (const std::string& file : {flash, c.file, ram}) ASSERT_EQ(feature(0x59010001, 1, file), 1);
    EXPECT_EQ(feature(0x59010002, 0), 0);
    EXPECT_TRUE(programming_calls().empty()) << "no programming library was loaded";
    EXPECT_EQ(target_bytes(kRamStart + 0x20, 4), Bytes(4, 0)) << "the RAM file's bytes were not written";
    EXPECT_EQ(
        error_lines("Error - the object file " + c.file + " could not be loaded; nothing was programmed."),
        1);
    // The error is the only entry: the load gives up before the target is reset.
    EXPECT_EQ(state_ring(), (std::vector<StateEntry>{{engine::tgt_Error, "Error During Flash Programming: " +
                                                                             c.file + " not loaded."}}));
    EXPECT_EQ(feature(0x59010001, 1, flash), 0) << "the list went with the load's end";
    const Bytes after{7, 7};
    std::uint32_t written = 0;
    // If the download were still open, these two bytes would only be collected and the target
    // would keep its 0.
    write_bytes(kRamStart + 0x30, after.data(), 2, &written);
    EXPECT_EQ(target_bytes(kRamStart + 0x30, 2), after) << "no download is left in progress";
  }
}

// Three calls come without a start: adding and ending before it, and adding after the end has
// closed the load. Each must answer 0 and print the line, which makes the three lines counted
// below.
TEST_F(FlashLoad, ObjectFilesNeedTheLoadsStart) {
  const std::string file = dir.write_file("one.s19", srecord_file(kRamStart, Bytes{1}));
  sandbox.host.clear_output();
  EXPECT_EQ(feature(0x59010001, 1, file), 0);
  EXPECT_EQ(feature(0x59010002, 0), 0);
  ASSERT_EQ(feature(0x59010000, 0), 1);
  ASSERT_EQ(feature(0x59010001, 1, file), 1);
  EXPECT_EQ(feature(0x59010002, 0), 1);
  EXPECT_EQ(feature(0x59010001, 1, file), 0) << "the list went with the load's end";
  EXPECT_EQ(error_lines("Error start_flash_load was not called."), 3);
}

// The files load well, so this failure comes from PM. It has to reach the answer of the load's
// last call, with the same code and ring entries as a plain download.
TEST_F(FlashLoad, AFailedProgrammingRunFailsTheLoad) {
  script("VC 1\nPM 4\n");
  const std::string file = dir.write_file("flash.s19", srecord_file(0x2000, Bytes(8, 0x5A)));
  ASSERT_EQ(feature(0x59010000, 0), 1);
  ASSERT_EQ(feature(0x59010001, 1, file), 1);
  EXPECT_EQ(feature(0x59010002, 0), 0);
  EXPECT_EQ(session_core().programming_error_code, 19);
  EXPECT_EQ(state_ring(), (std::vector<StateEntry>{kReset, kFailed}));
}

}  // namespace
}  // namespace kv::sessionlib
