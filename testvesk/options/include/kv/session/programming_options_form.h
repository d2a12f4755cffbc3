// The programming-options form: the host shows it over the Java host link,
// the session checks the answer and sends the form again, with its messages,
// until the user accepts or cancels.
//
// Results: 2 show again with messages, 3 defaults restored, 4 accepted (or
// no answer), 5 cancelled.
#pragma once

#include <cstdint>

#include "kv/host_records.h"

namespace kv::session {

inline constexpr std::uint8_t kFormShowAgain = 2;
inline constexpr std::uint8_t kFormDefaults = 3;
inline constexpr std::uint8_t kFormAccepted = 4;
inline constexpr std::uint8_t kFormCancelled = 5;

// One exchange shows the form with this page; the answer is read next.
void Send_Programming_Options(vesk_data_struct& state, std::uint8_t page);
std::uint8_t Receive_Programming_Options(vesk_data_struct& state);
// The whole exchange; the final result (4 or 5).
std::uint8_t Programming_Options_Dialog(vesk_data_struct& state);

}  // namespace kv::session
