// The host dialogs: what goes to the host, what comes back, and what an
// unattended library answers.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "kv/kvdialogs.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"
#include "scripted_host.h"

namespace {

using hostlink_test::be16;
using hostlink_test::be32;
using hostlink_test::Bytes;
using hostlink_test::counted;
using hostlink_test::join;

// Builds the expected message box request: two words, the counted text, the button bits and one
// icon byte. The first word differs by dialog in these tests: 4 here, 3 for input queries, 1 for
// checklists.
Bytes message_box_body(std::string_view text, std::uint16_t style, std::uint8_t icon) {
  return join({be16(4), be16(1), counted(text), be16(style), {icon}});
}

// ScriptedHost's constructor reports the link as connected, so dialogs are put to the host by
// default; a test of the unattended answers switches the link off first. shared must stay above
// host, which is built from it.
class Dialogs : public ::testing::Test {
 protected:
  kv::testing::SharedSandbox shared;
  hostlink_test::ScriptedHost host{shared.host};
};

TEST_F(Dialogs, UnattendedAnswersNeverConsentToADestructiveQuestion) {
  shared.host.set_javalink_connected(false);
  struct Case {
    const char* name;
    kv::hostlink::TMsgDlgButtons buttons;
    std::int32_t plain;
    std::int32_t destructive;
  };
  // plain falls back to Cancel when neither OK nor Yes is offered. destructive is No if offered
  // and otherwise Cancel, even where Cancel is not among the buttons: {Yes, YesToAll} gives Yes
  // for plain and Cancel for destructive.
  const Case cases[] = {
      {"yes no", {kv::hostlink::mbYes, kv::hostlink::mbNo}, kv::hostlink::mrYes, kv::hostlink::mrNo},
      {"ok", {kv::hostlink::mbOK}, kv::hostlink::mrOk, kv::hostlink::mrCancel},
      {"abort retry",
       {kv::hostlink::mbAbort, kv::hostlink::mbRetry},
       kv::hostlink::mrCancel,
       kv::hostlink::mrCancel},
      {"ok cancel", {kv::hostlink::mbOK, kv::hostlink::mbCancel}, kv::hostlink::mrOk, kv::hostlink::mrCancel},
      // OK is taken before Yes when both are offered.
      {"ok yes", {kv::hostlink::mbYes, kv::hostlink::mbOK}, kv::hostlink::mrOk, kv::hostlink::mrCancel},
      {"yes no cancel",
       {kv::hostlink::mbYes, kv::hostlink::mbNo, kv::hostlink::mbCancel},
       kv::hostlink::mrYes,
       kv::hostlink::mrNo},
      {"yes to all",
       {kv::hostlink::mbYes, kv::hostlink::mbYesToAll},
       kv::hostlink::mrYes,
       kv::hostlink::mrCancel},
      {"none", {}, kv::hostlink::mrCancel, kv::hostlink::mrCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kv::hostlink::KVMessageDlg(true, "Erase?", kv::hostlink::mtConfirmation, c.buttons, 0),
              c.plain);
    EXPECT_EQ(
        kv::hostlink::KVMessageDlgDestructive(true, "Erase?", kv::hostlink::mtConfirmation, c.buttons, 0),
        c.destructive);
    // With the first argument false the plain dialog answers OK whatever the buttons, even for an
    // empty set, while the destructive one answers as if the argument were true.
    EXPECT_EQ(kv::hostlink::KVMessageDlg(false, "Erase?", kv::hostlink::mtConfirmation, c.buttons, 0),
              kv::hostlink::mrOk);
    EXPECT_EQ(
        kv::hostlink::KVMessageDlgDestructive(false, "Erase?", kv::hostlink::mtConfirmation, c.buttons, 0),
        c.destructive);
  }
  EXPECT_TRUE(host.requests().empty());
}

TEST_F(Dialogs, MessageBoxAsksTheHostWithStyleAndIconBits) {
  kv::testing::CapturingLogSink log;
  host.answer(be16(128));
  EXPECT_EQ(kv::hostlink::KVMessageDlg(true, "Erase?", kv::hostlink::mtWarning,
                                       {kv::hostlink::mbYes, kv::hostlink::mbNo}, 0),
            kv::hostlink::mrNo);
  // 192 is Yes 64 + No 128, and 8 is the icon bit of mtWarning.
  EXPECT_EQ(host.last_body(), message_box_body("Erase?", 192, 8));
  EXPECT_TRUE(log.contains("DUV:KVMessageDlg : Erase?"));
  EXPECT_TRUE(log.contains("     DUV:Result = 7"));

  // What the user answers passes through, also for a destructive question.
  host.answer(be16(64));
  EXPECT_EQ(kv::hostlink::KVMessageDlgDestructive(true, "Erase?", kv::hostlink::mtConfirmation,
                                                  {kv::hostlink::mbYes, kv::hostlink::mbNo}, 0),
            kv::hostlink::mrYes);
  EXPECT_EQ(host.last_body(), message_box_body("Erase?", 192, 4));
}

TEST_F(Dialogs, EveryButtonAndTypeHasItsHostBit) {
  struct ButtonCase {
    kv::hostlink::TMsgDlgBtn button;
    std::uint16_t bit;
  };
  // Button bits double from 32 up to 16384. mbHelp has none, so a box offering only Help is sent
  // with style 0.
  const ButtonCase buttons[] = {
      {kv::hostlink::mbOK, 32},          {kv::hostlink::mbYes, 64},    {kv::hostlink::mbNo, 128},
      {kv::hostlink::mbCancel, 256},     {kv::hostlink::mbAbort, 512}, {kv::hostlink::mbRetry, 1024},
      {kv::hostlink::mbIgnore, 2048},    {kv::hostlink::mbAll, 4096},  {kv::hostlink::mbNoToAll, 8192},
      {kv::hostlink::mbYesToAll, 16384}, {kv::hostlink::mbHelp, 0},
  };
  for (const ButtonCase& c : buttons) {
    SCOPED_TRACE(static_cast<int>(c.button));
    kv::hostlink::KVMessageDlg(true, "t", kv::hostlink::mtCustom, {c.button}, 0);
    EXPECT_EQ(host.last_body(), message_box_body("t", c.bit, 16));
  }
  // The bits are added into one word: 32 + 64 and so on up to 16384 make 32768 - 32 = 32736, with
  // Help adding nothing.
  kv::hostlink::KVMessageDlg(
      true, "t", kv::hostlink::mtCustom,
      {kv::hostlink::mbYes, kv::hostlink::mbNo, kv::hostlink::mbOK, kv::hostlink::mbCancel,
       kv::hostlink::mbAbort, kv::hostlink::mbRetry, kv::hostlink::mbIgnore, kv::hostlink::mbAll,
       kv::hostlink::mbNoToAll, kv::hostlink::mbYesToAll, kv::hostlink::mbHelp},
      0);
  EXPECT_EQ(host.last_body(), message_box_body("t", 32736, 16));

  struct TypeCase {
    kv::hostlink::TMsgDlgType type;
    std::uint8_t icon;
  };
  // The value 9, cast in without a name, gets the same icon bit as mtCustom.
  const TypeCase types[] = {
      {kv::hostlink::mtError, 1},        {kv::hostlink::mtInformation, 2},
      {kv::hostlink::mtConfirmation, 4}, {kv::hostlink::mtWarning, 8},
      {kv::hostlink::mtCustom, 16},      {static_cast<kv::hostlink::TMsgDlgType>(9), 16}};
  for (const TypeCase& c : types) {
    SCOPED_TRACE(static_cast<int>(c.type));
    kv::hostlink::KVMessageDlg(true, "t", c.type, {kv::hostlink::mbOK}, 0);
    EXPECT_EQ(host.last_body(), message_box_body("t", 32, c.icon));
  }
}

TEST_F(Dialogs, HostButtonMapsToItsDialogResult) {
  // Only a word with exactly one known button bit maps to a button's result. 96 is OK 32 + Yes 64
  // and gives mrNone, as do 0, values below 32 and the bit 32768. The pressed button is not
  // checked against those offered: 512 gives mrAbort in a Yes/No box.
  const std::pair<std::uint16_t, std::int32_t> cases[] = {
      {0, kv::hostlink::mrNone},         {3, kv::hostlink::mrNone},    {31, kv::hostlink::mrNone},
      {32, kv::hostlink::mrOk},          {64, kv::hostlink::mrYes},    {128, kv::hostlink::mrNo},
      {256, kv::hostlink::mrCancel},     {512, kv::hostlink::mrAbort}, {1024, kv::hostlink::mrRetry},
      {2048, kv::hostlink::mrIgnore},    {4096, kv::hostlink::mrAll},  {8192, kv::hostlink::mrNoToAll},
      {16384, kv::hostlink::mrYesToAll}, {96, kv::hostlink::mrNone},   {32768, kv::hostlink::mrNone},
      {65535, kv::hostlink::mrNone},
  };
  for (const auto& [pressed, result] : cases) {
    SCOPED_TRACE(pressed);
    host.answer(be16(pressed));
    EXPECT_EQ(kv::hostlink::KVMessageDlg(true, "t", kv::hostlink::mtConfirmation,
                                         {kv::hostlink::mbYes, kv::hostlink::mbNo}, 0),
              result);
  }
}

TEST_F(Dialogs, AFailedExchangeIsACancel) {
  struct Case {
    const char* name;
    std::function<void()> break_host;
  };
  // Each of these failures gives mrCancel in both dialogs. That differs from the unattended
  // answers, which for Yes/No are mrYes and mrNo, and from an answer word of 0, which gives
  // mrNone. Nothing resets the host between cases, so later cases run on top of the earlier
  // breaks.
  const Case cases[] = {
      {"no answer word", [this] { host.answer({}); }},
      {"half a word", [this] { host.answer({0x00}); }},
      {"bad reply", [this] { host.set_length(22); }},
      {"host throws",
       [this] {
         shared.host.set_javalink_responder(
             [](std::uint8_t*, const std::uint8_t*) { throw std::logic_error("x"); });
       }},
      {"link query throws",
       [this] {
         // Changes a copy of the callbacks and installs it, replacing only the link query. The
         // exception must neither escape the dialog nor count as a link that is down, which would
         // give mrYes in the plain dialog.
         kv::HostCallbacks callbacks = shared.host.callbacks();
         callbacks.javalink_connected = []() -> bool { throw std::runtime_error("x"); };
         kv::install_host_callbacks(callbacks);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.break_host();
    EXPECT_EQ(kv::hostlink::KVMessageDlg(true, "t", kv::hostlink::mtConfirmation,
                                         {kv::hostlink::mbYes, kv::hostlink::mbNo}, 0),
              kv::hostlink::mrCancel);
    EXPECT_EQ(kv::hostlink::KVMessageDlgDestructive(true, "t", kv::hostlink::mtConfirmation,
                                                    {kv::hostlink::mbYes, kv::hostlink::mbNo}, 0),
              kv::hostlink::mrCancel);
  }
}

TEST_F(Dialogs, ShowMessageIsAnOkBoxOfTheCustomType) {
  kv::testing::CapturingLogSink log;
  host.answer(be16(32));
  kv::hostlink::KVShowMessage("Done.");
  EXPECT_EQ(host.last_body(), message_box_body("Done.", 32, 16));
  EXPECT_TRUE(log.contains("DUV:KVShowMessage:Done."));
  // The host answered 32, but KVShowMessage hands nothing back, so the log shows {None} and not a
  // result number.
  EXPECT_TRUE(log.contains("     DUV:Result = {None}"));
}

TEST_F(Dialogs, InputQueryTakesTheAnswerOnlyWhenAccepted) {
  struct Case {
    const char* name;
    bool link_up;
    bool show;
    Bytes reply;
    bool accepted;
    std::string value_after;
  };
  // A reply is the counted text followed by a flag byte, and value is replaced only if the flag is
  // present and nonzero. An accepted empty text does clear the value, while a missing flag counts
  // as a cancel. With show false or the link down, the prepared reply is not fetched.
  const Case cases[] = {
      {"accepted", true, true, join({counted("typed"), {0xFF}}), true, "typed"},
      {"any nonzero accepts", true, true, join({counted(""), {0x01}}), true, ""},
      {"cancelled", true, true, join({counted("typed"), {0x00}}), false, "preset"},
      {"no flag", true, true, counted("typed"), false, "preset"},
      {"not shown", true, false, join({counted("typed"), {0xFF}}), false, "preset"},
      {"link down", false, true, join({counted("typed"), {0xFF}}), false, "preset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shared.host.set_javalink_connected(c.link_up);
    host.answer(c.reply);
    // requests() grows over all the cases, so the check below is on the increase.
    const std::size_t asked = host.requests().size();
    std::string value = "preset";
    EXPECT_EQ(kv::hostlink::KVInputQuery(c.show, "Caption", "Prompt", value), c.accepted);
    EXPECT_EQ(value, c.value_after);
    EXPECT_EQ(host.requests().size(), asked + (c.link_up && c.show ? 1 : 0));
  }
  // The last request is the one from "no flag", since the two cases after it send nothing. The
  // current value travels with it as the third string.
  EXPECT_EQ(host.last_body(),
            join({be16(3), be16(1), counted("Caption"), counted("Prompt"), counted("preset")}));
}

TEST_F(Dialogs, InputBoxGivesTheAnswerOrItsDefault) {
  host.answer(join({counted("42"), {0xFF}}));
  EXPECT_EQ(kv::hostlink::KVInputBox("Speed", "kHz", "1000"), "42");
  host.answer(join({counted("42"), {0x00}}));
  EXPECT_EQ(kv::hostlink::KVInputBox("Speed", "kHz", "1000"), "1000");
  EXPECT_EQ(host.last_body(), join({be16(3), be16(1), counted("Speed"), counted("kHz"), counted("1000")}));
}

TEST_F(Dialogs, ChecklistSendsMarkedItemsAndKeepsTheAnswer) {
  kv::hostlink::ChecklistItemSource source;
  source.identification = 0x01020304;
  // Called with index 1 up to the count. checked must arrive as true, because only item 2 clears
  // it while items 1 and 3 are sent as marked.
  source.item = [](std::int32_t index, kv::ShortStr255& text, bool& checked) {
    text = "item" + std::to_string(index);
    if (index == 2) checked = false;
  };
  host.answer(join({be16(0x0102), {0x09}}));
  std::uint16_t answer = 0;
  kv::hostlink::host_checklist_query(source, 3, "Pick", answer);
  EXPECT_EQ(answer, 0x0102);
  EXPECT_EQ(kv::hostlink::last_checklist_result(), 0x09);
  // Each item is one counted string whose first character is the mark, T or F, so "Titem1" has a
  // count of 6.
  EXPECT_EQ(host.last_body(), join({be16(1), be16(1), be32(0x01020304), counted("Pick"), be16(3),
                                    counted("Titem1"), counted("Fitem2"), counted("Titem3")}));

  // Here the byte after the answer word is missing: answer becomes 0 rather than 0x0203, and the
  // stored result of the earlier query stays.
  host.answer(be16(0x0203));
  kv::hostlink::host_checklist_query(source, 1, "Pick", answer);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(kv::hostlink::last_checklist_result(), 0x09);
}

TEST_F(Dialogs, ChoiceDialogIsNeverAskedAndByteOrderHelpersSwap) {
  // The link is up here, yet the call returns -1 without an exchange.
  EXPECT_EQ(kv::hostlink::show_choice_dialog("c", "t", "a", "b", "c", 1), -1);
  EXPECT_TRUE(host.requests().empty());
  EXPECT_EQ(kv::hostlink::swap16(0x1234), 0x3412);
  EXPECT_EQ(kv::hostlink::swap32(0x12345678), 0x78563412u);
}

}  // namespace
