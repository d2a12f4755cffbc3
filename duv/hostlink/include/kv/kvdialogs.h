// Questions to the user, asked through the IDE host over the Java link. The
// libraries have no user interface of their own; without the host's Java
// side every wrapper answers at once with a fixed default, so that they also
// run unattended. No wrapper raises: every failure is the cancel answer.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "kv/short_str.h"

namespace kv::hostlink {

enum TMsgDlgType : std::uint8_t {
  mtWarning = 0,
  mtError = 1,
  mtInformation = 2,
  mtConfirmation = 3,
  mtCustom = 4,
};

enum TMsgDlgBtn : std::uint8_t {
  mbYes = 0,
  mbNo = 1,
  mbOK = 2,
  mbCancel = 3,
  mbAbort = 4,
  mbRetry = 5,
  mbIgnore = 6,
  mbAll = 7,
  mbNoToAll = 8,
  mbYesToAll = 9,
  mbHelp = 10,
};

// A set of buttons: bit n stands for the button of value n.
class TMsgDlgButtons {
 public:
  constexpr TMsgDlgButtons() = default;
  constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
    for (TMsgDlgBtn b : buttons) bits_ = static_cast<std::uint16_t>(bits_ | (1u << b));
  }
  // A set as a file or record stores it.
  static constexpr TMsgDlgButtons from_bits(std::uint16_t bits) {
    TMsgDlgButtons set;
    set.bits_ = bits;
    return set;
  }
  constexpr bool contains(TMsgDlgBtn b) const { return ((bits_ >> b) & 1u) != 0; }
  constexpr std::uint16_t bits() const { return bits_; }

 private:
  std::uint16_t bits_ = 0;
};

// Dialog results.
inline constexpr std::int32_t mrNone = 0;
inline constexpr std::int32_t mrOk = 1;
inline constexpr std::int32_t mrCancel = 2;
inline constexpr std::int32_t mrAbort = 3;
inline constexpr std::int32_t mrRetry = 4;
inline constexpr std::int32_t mrIgnore = 5;
inline constexpr std::int32_t mrYes = 6;
inline constexpr std::int32_t mrNo = 7;
inline constexpr std::int32_t mrAll = 8;
inline constexpr std::int32_t mrNoToAll = 9;
inline constexpr std::int32_t mrYesToAll = 10;

// A message box. Not shown: mrOk. Without the host's Java side: mrOk when
// mbOK is offered, else mrYes when mbYes is, else mrCancel. `help_context`
// is not used.
std::int32_t KVMessageDlg(bool show, std::string_view text, TMsgDlgType dlg_type, TMsgDlgButtons buttons,
                          std::int32_t help_context);
// The same box for a question whose Yes destroys something (a mass erase):
// an answer that the user did not give is never consent. Not shown or
// without the host's Java side: mrNo when mbNo is offered, else mrCancel.
std::int32_t KVMessageDlgDestructive(bool show, std::string_view text, TMsgDlgType dlg_type,
                                     TMsgDlgButtons buttons, std::int32_t help_context);
// An OK box of type mtCustom; the answer is of no interest.
void KVShowMessage(std::string_view text);
// The same, logged but not shown when `show` is false.
void KVShowMessage(bool show, std::string_view text);

// True when the user accepted; `value` (shown as the default) then holds the
// answer. False, `value` unchanged, when not shown or without the host.
bool KVInputQuery(bool show, std::string_view caption, std::string_view prompt, std::string& value);
// The answer of an input query, or `default_value` when it was refused.
std::string KVInputBox(std::string_view caption, std::string_view prompt, std::string_view default_value);
// The same; not shown (the default) when `show` is false.
std::string KVInputBox(bool show, std::string_view caption, std::string_view prompt,
                       std::string_view default_value);

// Three-button question: never asked in these builds, always -1.
std::int32_t show_choice_dialog(std::string_view caption, std::string_view text,
                                std::string_view first_button, std::string_view second_button,
                                std::string_view third_button, std::int32_t default_button);

// Where a check-list query gets its items: the callback fills item `index`
// (1-based) and may clear `checked`, which is set before each call.
struct ChecklistItemSource {
  std::uint32_t identification = 0;
  std::function<void(std::int32_t index, ShortStr255& text, bool& checked)> item;
};
// `answer` is the host's answer word, 0 on any failure.
void host_checklist_query(const ChecklistItemSource& source, std::uint16_t count, std::string_view caption,
                          std::uint16_t& answer);
// The byte that came with the last check-list answer.
std::uint8_t last_checklist_result();

constexpr std::uint16_t swap16(std::uint16_t x) { return static_cast<std::uint16_t>((x >> 8) | (x << 8)); }
constexpr std::uint32_t swap32(std::uint32_t x) {
  return (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
}

}  // namespace kv::hostlink
