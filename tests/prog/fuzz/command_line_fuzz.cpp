// A programming command line as a host hands it to prog_execute_command:
// the parser, the %PARAM substitution and the built-in commands. The status
// window is shown and answers every poll with Abort, so a long DE ends at
// its first poll; the clock is a fake one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kv/flashprog_api.h"
#include "kv/prog/command_language.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_window.h"
#include "kv/testing/fake_clock.h"
#include "kv/testing/fake_host.h"
#include "kv/unit_state.h"
#include "scripted_host.h"

extern "C" prog_execute_command_fn prog_execute_command;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::reset_all_units();
  kv::testing::FakeClock clock(100'000'000);
  kv::ScopedClock use_clock(clock);
  kv::testing::FakeHost host;
  hostlink_test::ScriptedHost link(host);
  link.answer({0xFF, 0xFF});
  vesk_data_struct record{};
  kv::prog::set_interface_record(&record);
  kv::prog::reset_command_table();
  kv::prog::show_status_window();
  const std::string line(reinterpret_cast<const char*>(data), size);
  prog_execute_command(line.c_str());
  kv::prog::set_interface_record(nullptr);
  return 0;
}
