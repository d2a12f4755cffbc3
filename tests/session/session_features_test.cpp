// The special features the session serves itself, and the codes it passes on.
#include "session_features.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kv/session/session_core.h"
#include "session_fixture.h"
#include "session_record.h"
#include "session_settings.h"

namespace kv::sessionlib {
namespace {

// Each test passes feature codes through serve_special_feature, with record_forward in the place
// of the library below. A code the session answers itself must leave the forwarded list empty, and
// a code it does not know must arrive there with its set flag and pointer untouched. The list
// lives at file level because record_forward is a free function with nowhere else to keep what it
// saw, so the fixture empties it before each test.
struct ForwardedCall {
  std::uint32_t code;
  std::uint8_t set;
  void* value;
};
std::vector<ForwardedCall> forwarded;

std::uint8_t record_forward(std::uint32_t code, std::uint8_t set, void* value) {
  forwarded.push_back({code, set, value});
  return 1;
}
// Refuses whatever it is given, so a false answer to an unknown code can be seen to come from the
// layer below.
std::uint8_t no_library(std::uint32_t, std::uint8_t, void*) { return 0; }

class SessionFeatures : public ::testing::Test, public kv::session::testing::SessionFixture {
 protected:
  SessionFeatures() { forwarded.clear(); }
  bool feature(std::uint32_t code, bool set, void* value) {
    return serve_special_feature(code, set ? 1 : 0, value, record_forward);
  }
};

TEST(ProjectIdentifier, TrimmedAndMadeFitForAFileName) {
  struct Row {
    const char* text;
    const char* identifier;
  };
  // Blanks, tabs and line ends go from both ends first, then each character unfit for a file name
  // becomes an x. The first row is trimmed to "my proj:v1/a\b", whose blank, colon, slash and
  // backslash give myxprojxv1xaxb. Text with nothing left after trimming becomes DefaultProject.
  for (const Row& row :
       {Row{"  my proj:v1/a\\b  ", "myxprojxv1xaxb"}, Row{"", "DefaultProject"},
        Row{" \t\r\n ", "DefaultProject"}, Row{"a*b&c|d<e>f\"g", "axbxcxdxexfxg"}, Row{"plain", "plain"}}) {
    EXPECT_EQ(sanitised_project_identifier(row.text), row.identifier) << row.text;
  }
}

TEST_F(SessionFeatures, TextSettingsNeedSetAndAreCopied) {
  char text[] = " my project ";
  EXPECT_TRUE(feature(0x4000000B, true, text));
  // Overwriting the caller's buffer after the call shows that the setting holds its own copy.
  std::strcpy(text, "changed");
  EXPECT_EQ(session_settings().project_identifier, "myxproject");
  EXPECT_FALSE(feature(0x4000000B, false, text));
  EXPECT_EQ(session_settings().project_identifier, "myxproject");

  char file[] = "/tmp/session.ini";
  // Without set this code answers true and stores nothing, unlike the project identifier above,
  // which answers false.
  EXPECT_TRUE(feature(0x41000002, false, file));
  EXPECT_EQ(session_settings().configuration_file, "");
  EXPECT_TRUE(feature(0x41000002, true, file));
  EXPECT_EQ(session_settings().configuration_file, "/tmp/session.ini");

  // The note is cut at 255 characters, so the last 45 of these 300 are dropped.
  const std::string long_note(300, 'n');
  EXPECT_TRUE(feature(0x40000009, true, const_cast<char*>(long_note.c_str())));
  EXPECT_EQ(session_settings().host_note, std::string(255, 'n'));
  // Clearing the note needs set too, but no text, so a null pointer is accepted once set is given.
  EXPECT_FALSE(feature(0x4000000A, false, nullptr));
  EXPECT_EQ(session_settings().host_note.size(), 255u);
  EXPECT_TRUE(feature(0x4000000A, true, nullptr));
  EXPECT_EQ(session_settings().host_note, "");
  EXPECT_TRUE(forwarded.empty());
}

TEST_F(SessionFeatures, ValueSettingsRefuseANilPointerAndKeepTheSetting) {
  // Each row fills one of the two member pointers and leaves the other null, which tells the check
  // below whether the setting is a 32-bit word or a byte.
  struct Row {
    std::uint32_t code;
    std::uint32_t SessionSettings::*u32;
    std::uint8_t SessionSettings::*byte;
  };
  for (const Row& row : {Row{0x400E4325, &SessionSettings::host_api_level, nullptr},
                         Row{0x77000201, nullptr, &SessionSettings::programming_sequence},
                         Row{0x77000202, nullptr, &SessionSettings::run_after_programming}}) {
    // 0x2A fits in a byte, so one expected value does for both widths of setting.
    std::uint32_t value = 0x2A;
    // The value is taken although set is false: for these codes the pointer alone decides.
    EXPECT_TRUE(feature(row.code, false, &value)) << std::hex << row.code;
    EXPECT_FALSE(feature(row.code, true, nullptr)) << std::hex << row.code;
    const std::uint32_t stored =
        row.u32 ? session_settings().*row.u32 : static_cast<std::uint32_t>(session_settings().*row.byte);
    EXPECT_EQ(stored, 0x2Au) << std::hex << row.code;
  }
  EXPECT_TRUE(forwarded.empty());
}

TEST_F(SessionFeatures, NoDelayAndTheKeptHostProcedureAreTheSessions) {
  EXPECT_FALSE(feature(0x400E4336, false, nullptr));
  std::uint32_t no_delay = 1;
  EXPECT_TRUE(feature(0x400E4336, false, &no_delay));
  EXPECT_TRUE(session::session_core().no_delay);

  void (*procedure)() = [] {};
  EXPECT_TRUE(feature(0x4000213A, false, reinterpret_cast<void*>(procedure)));
  init_session_state_record();
  // EXPECT_EQ binds its arguments by reference, and a field of the packed record may be
  // misaligned, so a copy is compared.
  EXPECT_EQ(session::testing::field_value(session_record().state.field_1206), procedure)
      << "kept through re-initialization";
  EXPECT_TRUE(forwarded.empty());
}

TEST_F(SessionFeatures, TheFlashLoadCodesAreServedHere) {
  char file[] = "image.elf";
  // Files are accepted only between the start code 0x59010000 and the end code 0x59010002, and
  // only with set. The end drops the list even when it fails, so adding another file needs a new
  // start.
  EXPECT_FALSE(feature(0x59010001, true, file)) << "before the load's start";
  EXPECT_TRUE(host_said("Error start_flash_load was not called."));
  EXPECT_TRUE(feature(0x59010000, false, nullptr));
  EXPECT_FALSE(feature(0x59010001, false, file)) << "without set nothing is added";
  EXPECT_TRUE(feature(0x59010001, true, file));
  EXPECT_FALSE(feature(0x59010002, false, nullptr)) << "no library to program through";
  EXPECT_FALSE(feature(0x59010001, true, file)) << "the list went with the load's end";

  char erase[] = "EB";
  EXPECT_TRUE(feature(0x59010003, false, erase));
  EXPECT_EQ(session_record().erase_command, "EB");
  EXPECT_TRUE(feature(0x59010004, false, nullptr));
  EXPECT_TRUE(session_record().unlock_before_erase);
  // Raised by hand, since no download runs in this test.
  session::session_core().download_in_progress = true;
  EXPECT_TRUE(feature(0x59010005, false, nullptr));
  EXPECT_FALSE(session::session_core().download_in_progress) << "the open download is abandoned";
  EXPECT_TRUE(forwarded.empty());
}

TEST_F(SessionFeatures, AQuestionNobodySawIsAnsweredNo) {
#pragma pack(push, 1)
  // Packed so that the pointer follows the answer byte directly at offset 1, where the compiler
  // would otherwise put padding between them.
  struct {
    // Starts as 0xEE, so the 0 read back must have been written by the call.
    std::uint8_t answer = 0xEE;
    const char* text = "Erase everything?";
  } question;
#pragma pack(pop)
  EXPECT_TRUE(feature(0x4000213B, false, &question));
  EXPECT_EQ(question.answer, 0);
  EXPECT_FALSE(feature(0x4000213B, false, nullptr));
  char note[] = "note";
  EXPECT_TRUE(feature(0x40002138, false, note));
  EXPECT_TRUE(feature(0x40002139, false, note));
}

TEST_F(SessionFeatures, OtherCodesGoDownUnchanged) {
  std::uint32_t core = 2;
  EXPECT_TRUE(feature(0x40000050, true, &core));
  ASSERT_EQ(forwarded.size(), 1u);
  EXPECT_EQ(forwarded[0].code, 0x40000050u);
  EXPECT_EQ(forwarded[0].set, 1);
  EXPECT_EQ(forwarded[0].value, &core);
  EXPECT_FALSE(serve_special_feature(0x12345678, 0, nullptr, no_library));
  EXPECT_TRUE(logged("SPECIAL FEATURES: featurenum = 12345678"));
  EXPECT_TRUE(logged("SPECIAL_FEATURES: result = false"));
}

std::vector<std::string> sink_lines;
void test_sink(const char* line) { sink_lines.emplace_back(line); }

TEST_F(SessionFeatures, ANewSinkSeesTheCallThatAttachedIt) {
  sink_lines.clear();
  // The answer is false although the sink is attached, so the result does not tell a caller
  // whether attaching worked.
  EXPECT_FALSE(feature(0x77007700, true, reinterpret_cast<void*>(&test_sink)));
  ASSERT_GE(sink_lines.size(), 3u);
  EXPECT_TRUE(sink_lines[0].ends_with("Callback has been attached!"));
  // The sink is attached before the call writes its own trace line, which is why the new sink sees
  // that line at all.
  EXPECT_TRUE(sink_lines[1].ends_with("SPECIAL FEATURES: featurenum = 77007700"));
  EXPECT_TRUE(sink_lines.back().ends_with("SPECIAL_FEATURES: result = false"));
  EXPECT_FALSE(feature(0x41000001, false, nullptr));
  // Counted after the detaching call has returned, so lines that call may still have written do
  // not matter.
  const std::size_t after_detach = sink_lines.size();
  feature(0x4000000A, true, nullptr);
  EXPECT_EQ(sink_lines.size(), after_detach);
  EXPECT_TRUE(forwarded.empty());
  // Puts the fixture's own sink back after this test attached another and detached it.
  log.attach();
}

}  // namespace
}  // namespace kv::sessionlib
