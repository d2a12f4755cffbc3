// Connecting to the host's service through kelvane_core3.so and exchanging buffers.
#include <array>
#include <cstring>
#include <string>

#include "host_link_state.h"
#include "kv/host_link_library.h"
#include "kv/javalink_message.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"

namespace kv::hostlink {
namespace {

// Without a consumer of the host's events (menu choices) they are dropped.
void ignore_host_event(std::int32_t) {}

// A run-time error in the call counts as this status.
constexpr std::int32_t kConnectExceptionStatus = 9999;

// Runs before and after the library call, so with the flag set an exchange takes at least 20 ms.
void pause_if_asked() {
  if (host_link_detail::host_link_state().exchange_pause) sleep_ms(10);
}

}  // namespace

// An existing connection is returned as it is, and the identifier is then not looked at. After a
// failure load_failed stops later calls here, before the library is touched, until something
// clears the flag.
bool host_link_connect(std::string_view identifier) {
  host_link_detail::HostLinkState& s = host_link_detail::host_link_state();
  if (s.connected) return true;
  debug_log("Connecting to Javalink Service.");
  if (s.load_failed) {
    debug_log("Failed javalink_dll_load");
    return false;
  }
  // A failed load sets load_failed itself, so nothing needs recording here.
  if (!s.loaded && !host_link_detail::load_core3_library()) return false;

  debug_log("Attempting ConnectToService...");
  const std::string text(identifier);
  std::int32_t status = kConnectExceptionStatus;
  try {
    status = s.entries.connectToService(text.c_str(), &s.session_number);
  } catch (...) {
    debug_log("Javalink : Error - Javalink Connect to Service Exception Error!");
    status = kConnectExceptionStatus;
    s.session_number = 0;
  }
  // Status 0 alone is not enough: session number 0 also counts as a failed connection.
  if (status != 0 || s.session_number == 0) {
    if (status != 0)
      debug_log("Javalink : CORBA DLL did not connect to service = " + std::to_string(status));
    else
      debug_log("Javalink : CORE DLL returned invalid session number = " + std::to_string(s.session_number));
    unload_javalink_library();
    // Must follow the unload, which clears load_failed; set earlier, the block on further attempts
    // would be lost.
    s.load_failed = true;
    return false;
  }
  debug_log("Javalink : Success - Javalink connected!");
  // The callback is picked once per connection; one stored later by set_host_event_callback is
  // passed on only at the next connect.
  s.entries.setupCallBack(s.event_callback != nullptr ? s.event_callback : &ignore_host_event,
                          s.session_number);
  s.entries.hello();
  s.connected = true;
  return true;
}

bool host_link_connected() { return host_link_detail::host_link_state().connected; }

std::uint32_t host_link_session_number() { return host_link_detail::host_link_state().session_number; }

bool host_link_exchange(std::uint8_t* reply, const std::uint8_t* request) {
  host_link_detail::HostLinkState& s = host_link_detail::host_link_state();
  if (!s.connected) return false;
  std::array<std::uint8_t, core3::kExchangeBlockSize> block{};
  std::memcpy(block.data(), request, kJavalinkBufferSize);
  // The session number goes into the copy, so the caller's request stays unchanged.
  write_be32(block.data() + kJavalinkSessionOffset, s.session_number);
  debug_log("KV_Javalink_Transmit : Sending Buffer to CORBA Layer");
  pause_if_asked();
  std::uint64_t scratch = 0;
  try {
    s.entries.exchangeBuffer(&scratch, block.data());
  } catch (...) {
    // The caller then gets an all-zero reply, as when nobody answers, and the function still
    // returns true.
    block.fill(0);
  }
  pause_if_asked();
  std::memcpy(reply, block.data(), kJavalinkBufferSize);
  return true;
}

void set_host_event_callback(core3::EventCallback callback) {
  host_link_detail::host_link_state().event_callback = callback;
}

// Shares its flag with a failed load: true makes new connects fail but leaves an open connection
// usable, and false allows another attempt.
void set_host_link_blocked(bool on) { host_link_detail::host_link_state().load_failed = on; }

void set_javalink_exchange_pause(bool on) { host_link_detail::host_link_state().exchange_pause = on; }

}  // namespace kv::hostlink
