// Opening a programmer on a serial line. A programmer that is still starting
// gets its start-up time; one that never answers is not reported as open.
#include <exception>
#include <string>

#include "kv/host_services.h"
#include "kv/sap/sap_commands.h"
#include "kv/serial/serial_library.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"
#include "sap_state.h"

using kv::serial::serial_init_port_no_dtr_rts;
using kv::serial::serial_port_open;
using kv::serial::serial_set_rts;

namespace kv::sap {

using sap_detail::state;

namespace {

constexpr std::uint32_t kStatusQueryTimeoutMs = 250;
constexpr std::uint32_t kStartUpWaitMs = 5500;
constexpr std::int32_t kSerialBufferBytes = 4096;

// Any result other than kSapDone counts as no answer. The scoped time-out puts the caller's value
// back on return and also when the query throws.
bool programmer_answers() {
  sap_detail::ScopedSapTimeout quick(kStatusQueryTimeoutMs);
  std::uint8_t status = 0;
  return query_device_status_byte(status) == kSapDone;
}

}  // namespace

std::int32_t open_serial_sap_at(std::int32_t port, std::int32_t baud) {
  try {
    close_sap_port();
    // RTS is set low ahead of the open, and the open call leaves DTR and RTS alone, because a
    // pulse on these lines restarts a programmer.
    serial_set_rts(false);
    serial_init_port_no_dtr_rts(port, baud, 'n', 8, 1, kSerialBufferBytes, kSerialBufferBytes);
    // The init call returns nothing, so this test is how a failed open is noticed.
    if (!serial_port_open()) return kSapNotIdentified;
    // All three fields are needed before the first query: the dispatcher reads comms, and
    // send_serial reads port_open and serial_port.
    state().port_open = true;
    state().comms = CommsType::Comms_SerialMode;
    state().serial_port = port;
    if (programmer_answers()) return kSapDone;
    // A programmer that answers at once skips this wait; a silent one makes the call block for at
    // least 5.5 seconds before the second and last try.
    sleep_ms(kStartUpWaitMs);
    if (programmer_answers()) return kSapDone;
    debug_log("Serial programmer on port " + std::to_string(port) + " did not answer");
    close_sap_port();
    return kSapNotIdentified;
  } catch (const std::exception& e) {
    state().comms = CommsType::Comms_nomode;
    write_status_line(std::string("Serial Opening Exception - ") + e.what());
    return kSapOpenException;
  }
}

std::int32_t open_serial_sap(std::int32_t port) { return open_serial_sap_at(port, kDefaultSerialBaud); }

}  // namespace kv::sap
