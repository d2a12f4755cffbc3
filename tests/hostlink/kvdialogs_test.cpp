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

Bytes message_box_body(std::string_view text, std::uint16_t style, std::uint8_t icon) {
  return join({be16(4), be16(1), counted(text), be16(style), {icon}});
}

class Dialogs : public ::testing::Test {
 protected:
  kv::testing::SharedSandbox shared;
  hostlink_test::ScriptedHost host{shared.host};
};

TEST_F(Dialogs, UnattendedAnswersNeverConsentToADestructiveQuestion) {
  shared.host.set_javalink_connected(false);
  struct Case {
    const char* name;
    kv::TMsgDlgButtons buttons;
    std::int32_t plain;
    std::int32_t destructive;
  };
  const Case cases[] = {
      {"yes no", {kv::mbYes, kv::mbNo}, kv::mrYes, kv::mrNo},
      {"ok", {kv::mbOK}, kv::mrOk, kv::mrCancel},
      {"abort retry", {kv::mbAbort, kv::mbRetry}, kv::mrCancel, kv::mrCancel},
      {"ok cancel", {kv::mbOK, kv::mbCancel}, kv::mrOk, kv::mrCancel},
      {"yes no cancel", {kv::mbYes, kv::mbNo, kv::mbCancel}, kv::mrYes, kv::mrNo},
      {"yes to all", {kv::mbYes, kv::mbYesToAll}, kv::mrYes, kv::mrCancel},
      {"none", {}, kv::mrCancel, kv::mrCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kv::KVMessageDlg(true, "Erase?", kv::mtConfirmation, c.buttons, 0), c.plain);
    EXPECT_EQ(kv::KVMessageDlgDestructive(true, "Erase?", kv::mtConfirmation, c.buttons, 0), c.destructive);
    EXPECT_EQ(kv::KVMessageDlg(false, "Erase?", kv::mtConfirmation, c.buttons, 0), kv::mrOk);
    EXPECT_EQ(kv::KVMessageDlgDestructive(false, "Erase?", kv::mtConfirmation, c.buttons, 0), c.destructive);
  }
  EXPECT_TRUE(host.requests().empty());
}

TEST_F(Dialogs, MessageBoxAsksTheHostWithStyleAndIconBits) {
  kv::testing::CapturingLogSink log;
  host.answer(be16(128));
  EXPECT_EQ(kv::KVMessageDlg(true, "Erase?", kv::mtWarning, {kv::mbYes, kv::mbNo}, 0), kv::mrNo);
  EXPECT_EQ(host.last_body(), message_box_body("Erase?", 192, 8));
  EXPECT_TRUE(log.contains("DUV:KVMessageDlg : Erase?"));
  EXPECT_TRUE(log.contains("     DUV:Result = 7"));

  // What the user answers passes through, also for a destructive question.
  host.answer(be16(64));
  EXPECT_EQ(kv::KVMessageDlgDestructive(true, "Erase?", kv::mtConfirmation, {kv::mbYes, kv::mbNo}, 0),
            kv::mrYes);
  EXPECT_EQ(host.last_body(), message_box_body("Erase?", 192, 4));
}

TEST_F(Dialogs, EveryButtonAndTypeHasItsHostBit) {
  struct ButtonCase {
    kv::TMsgDlgBtn button;
    std::uint16_t bit;
  };
  const ButtonCase buttons[] = {
      {kv::mbOK, 32},        {kv::mbYes, 64},         {kv::mbNo, 128},      {kv::mbCancel, 256},
      {kv::mbAbort, 512},    {kv::mbRetry, 1024},     {kv::mbIgnore, 2048}, {kv::mbAll, 4096},
      {kv::mbNoToAll, 8192}, {kv::mbYesToAll, 16384}, {kv::mbHelp, 0},
  };
  for (const ButtonCase& c : buttons) {
    SCOPED_TRACE(static_cast<int>(c.button));
    kv::KVMessageDlg(true, "t", kv::mtCustom, {c.button}, 0);
    EXPECT_EQ(host.last_body(), message_box_body("t", c.bit, 16));
  }
  kv::KVMessageDlg(true, "t", kv::mtCustom,
                   {kv::mbYes, kv::mbNo, kv::mbOK, kv::mbCancel, kv::mbAbort, kv::mbRetry, kv::mbIgnore,
                    kv::mbAll, kv::mbNoToAll, kv::mbYesToAll, kv::mbHelp},
                   0);
  EXPECT_EQ(host.last_body(), message_box_body("t", 32736, 16));

  struct TypeCase {
    kv::TMsgDlgType type;
    std::uint8_t icon;
  };
  const TypeCase types[] = {{kv::mtError, 1},        {kv::mtInformation, 2},
                            {kv::mtConfirmation, 4}, {kv::mtWarning, 8},
                            {kv::mtCustom, 16},      {static_cast<kv::TMsgDlgType>(9), 16}};
  for (const TypeCase& c : types) {
    SCOPED_TRACE(static_cast<int>(c.type));
    kv::KVMessageDlg(true, "t", c.type, {kv::mbOK}, 0);
    EXPECT_EQ(host.last_body(), message_box_body("t", 32, c.icon));
  }
}

TEST_F(Dialogs, HostButtonMapsToItsDialogResult) {
  const std::pair<std::uint16_t, std::int32_t> cases[] = {
      {0, kv::mrNone},         {3, kv::mrNone},      {31, kv::mrNone},    {32, kv::mrOk},
      {64, kv::mrYes},         {128, kv::mrNo},      {256, kv::mrCancel}, {512, kv::mrAbort},
      {1024, kv::mrRetry},     {2048, kv::mrIgnore}, {4096, kv::mrAll},   {8192, kv::mrNoToAll},
      {16384, kv::mrYesToAll}, {96, kv::mrNone},     {32768, kv::mrNone}, {65535, kv::mrNone},
  };
  for (const auto& [pressed, result] : cases) {
    SCOPED_TRACE(pressed);
    host.answer(be16(pressed));
    EXPECT_EQ(kv::KVMessageDlg(true, "t", kv::mtConfirmation, {kv::mbYes, kv::mbNo}, 0), result);
  }
}

TEST_F(Dialogs, AFailedExchangeIsACancel) {
  struct Case {
    const char* name;
    std::function<void()> break_host;
  };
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
         kv::HostCallbacks callbacks = shared.host.callbacks();
         callbacks.javalink_connected = []() -> bool { throw std::runtime_error("x"); };
         kv::install_host_callbacks(callbacks);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.break_host();
    EXPECT_EQ(kv::KVMessageDlg(true, "t", kv::mtConfirmation, {kv::mbYes, kv::mbNo}, 0), kv::mrCancel);
    EXPECT_EQ(kv::KVMessageDlgDestructive(true, "t", kv::mtConfirmation, {kv::mbYes, kv::mbNo}, 0),
              kv::mrCancel);
  }
}

TEST_F(Dialogs, ShowMessageIsAnOkBoxOfTheCustomType) {
  kv::testing::CapturingLogSink log;
  host.answer(be16(32));
  kv::KVShowMessage("Done.");
  EXPECT_EQ(host.last_body(), message_box_body("Done.", 32, 16));
  EXPECT_TRUE(log.contains("DUV:KVShowMessage:Done."));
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
    const std::size_t asked = host.requests().size();
    std::string value = "preset";
    EXPECT_EQ(kv::KVInputQuery(c.show, "Caption", "Prompt", value), c.accepted);
    EXPECT_EQ(value, c.value_after);
    EXPECT_EQ(host.requests().size(), asked + (c.link_up && c.show ? 1 : 0));
  }
  EXPECT_EQ(host.last_body(),
            join({be16(3), be16(1), counted("Caption"), counted("Prompt"), counted("preset")}));
}

TEST_F(Dialogs, InputBoxGivesTheAnswerOrItsDefault) {
  host.answer(join({counted("42"), {0xFF}}));
  EXPECT_EQ(kv::KVInputBox("Speed", "kHz", "1000"), "42");
  host.answer(join({counted("42"), {0x00}}));
  EXPECT_EQ(kv::KVInputBox("Speed", "kHz", "1000"), "1000");
  EXPECT_EQ(host.last_body(), join({be16(3), be16(1), counted("Speed"), counted("kHz"), counted("1000")}));
}

TEST_F(Dialogs, ChecklistSendsMarkedItemsAndKeepsTheAnswer) {
  kv::ChecklistItemSource source;
  source.identification = 0x01020304;
  source.item = [](std::int32_t index, kv::ShortStr255& text, bool& checked) {
    text = "item" + std::to_string(index);
    if (index == 2) checked = false;
  };
  host.answer(join({be16(0x0102), {0x09}}));
  std::uint16_t answer = 0;
  kv::host_checklist_query(source, 3, "Pick", answer);
  EXPECT_EQ(answer, 0x0102);
  EXPECT_EQ(kv::last_checklist_result(), 0x09);
  EXPECT_EQ(host.last_body(), join({be16(1), be16(1), be32(0x01020304), counted("Pick"), be16(3),
                                    counted("Titem1"), counted("Fitem2"), counted("Titem3")}));

  host.answer(be16(0x0203));
  kv::host_checklist_query(source, 1, "Pick", answer);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(kv::last_checklist_result(), 0x09);
}

TEST_F(Dialogs, ChoiceDialogIsNeverAskedAndByteOrderHelpersSwap) {
  EXPECT_EQ(kv::show_choice_dialog("c", "t", "a", "b", "c", 1), -1);
  EXPECT_TRUE(host.requests().empty());
  EXPECT_EQ(kv::swap16(0x1234), 0x3412);
  EXPECT_EQ(kv::swap32(0x12345678), 0x78563412u);
}

}  // namespace
