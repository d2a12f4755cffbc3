// Controls and journal of the stand-in kelvane_core3.so. Tests open the same
// file with dlopen to reach them; the library under test shares the copy.
#pragma once

#include <cstdint>

struct KvCore3FakeJournal {
  std::int32_t connect_calls;
  char last_identifier[1024];
  std::int32_t setup_calls;
  std::uint32_t setup_session;
  bool callback_given;
  std::int32_t hello_calls;
  std::int32_t exchange_calls;
  std::uint8_t last_block[8193];
  std::int32_t shutdown_calls;
  std::uint32_t shutdown_session;
};

extern "C" {
using KvCore3FakeJournalFn = KvCore3FakeJournal*();
using KvCore3FakeResetFn = void();
// What connectToService does next: its status and session number, or a C++ exception.
using KvCore3FakeSetConnectFn = void(std::int32_t status, std::uint32_t session_number, bool throw_exception);
// The answer body of every following exchange (at most 1024 bytes).
using KvCore3FakeSetAnswerFn = void(const std::uint8_t* body, std::uint32_t length);
// The script: each exchange takes the next answer queued (a null body: no
// reply at all), then the fixed answer again. At most 16 are queued.
using KvCore3FakeQueueAnswerFn = void(const std::uint8_t* body, std::uint32_t length);
// The request block (8193 bytes) of exchange `index` (from 0; the first 16
// are kept), or null.
using KvCore3FakeExchangedBlockFn = const std::uint8_t*(std::int32_t index);
}
