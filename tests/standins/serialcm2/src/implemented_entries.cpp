// The entries that the programmer protocol uses, over the termios port.
#include <sys/ioctl.h>

#include "export.h"
#include "serial_port.h"

using serialcm2::port;
namespace abi = kv::serialcm2;

namespace {

// Bounds each single wait for room in pump_output, not the whole call.
constexpr std::int32_t kProcessWaitMs = 1;

// An exception must not leave a C entry, so one thrown inside the call, such as a failed
// allocation, becomes the kPortError status. A result variable the entry set up beforehand then
// keeps its starting value.
template <typename Call>
void guarded(Call&& call) noexcept {
  try {
    call();
  } catch (...) {
    port().set_status(abi::kPortError);
  }
}

}  // namespace

SERIALCM2_EXPORT void InitPortDontSetDTRRTS(std::int32_t number, std::int32_t baud, char parity,
                                            std::int32_t data_bits, std::int32_t stop_bits, std::int32_t,
                                            std::int32_t) {
  guarded([&] { port().open(number, baud, parity, data_bits, stop_bits); });
}
SERIALCM2_CHECK_ABI(InitPortDontSetDTRRTS);

SERIALCM2_EXPORT void InitPort(std::int32_t number, std::int32_t baud, char parity, std::int32_t data_bits,
                               std::int32_t stop_bits, std::int32_t, std::int32_t) {
  guarded([&] {
    // The lines are raised only on a port that opened. A failed open does not set the status;
    // IsComPortOpen shows it.
    if (!port().open(number, baud, parity, data_bits, stop_bits)) return;
    port().set_modem_line(TIOCM_DTR, true);
    port().set_modem_line(TIOCM_RTS, true);
  });
}
SERIALCM2_CHECK_ABI(InitPort);

// Closes the one port whatever number is given. The settings stay, so get_comport_baud and its
// neighbours still report the last good open.
SERIALCM2_EXPORT void DonePort(std::int32_t) { port().close(); }
SERIALCM2_CHECK_ABI(DonePort);

SERIALCM2_EXPORT void GetCharTimeout(std::uint8_t* c, std::int32_t timeout_ticks) {
  guarded([&] {
    std::uint8_t received = 0;
    // The null test comes first, so a null c takes no character from the port. The caller's byte
    // is written only on success; otherwise the status tells a time-out from a closed port.
    if (c != nullptr && port().read_char(received, timeout_ticks * abi::kTickMs)) {
      *c = received;
      port().set_status(abi::kStatusOk);
    } else {
      port().set_status(port().is_open() ? abi::kTimedOut : abi::kPortError);
    }
  });
}
SERIALCM2_CHECK_ABI(GetCharTimeout);

// Waits one tick at most; 0 when nothing came.
SERIALCM2_EXPORT std::uint8_t Getchar() {
  std::uint8_t received = 0;
  guarded([&] {
    // A received 0 looks the same as silence, and the status is not updated to tell them apart.
    if (!port().read_char(received, abi::kTickMs)) received = 0;
  });
  return received;
}
SERIALCM2_CHECK_ABI(Getchar);

SERIALCM2_EXPORT void putBlock(const std::uint8_t* bytes, std::int32_t count) {
  guarded([&] {
    bool written = true;
    // Stops at the first refused byte. A null block or a count of 0 or less skips the loop and
    // ends as kStatusOk.
    for (std::int32_t i = 0; written && bytes != nullptr && i < count; ++i)
      written = port().write_char(bytes[i]);
    // kStatusOk means queued, not sent: it is set before the last pump, which may leave bytes
    // pending.
    port().set_status(written ? abi::kStatusOk : abi::kPortError);
    port().pump_output(kProcessWaitMs);
  });
}
SERIALCM2_CHECK_ABI(putBlock);

SERIALCM2_EXPORT std::int32_t get_comport_baud() { return port().settings().baud; }
SERIALCM2_CHECK_ABI(get_comport_baud);
SERIALCM2_EXPORT std::int32_t get_comport_stopbits() { return port().settings().stop_bits; }
SERIALCM2_CHECK_ABI(get_comport_stopbits);
SERIALCM2_EXPORT std::int32_t get_comport_comnumber() { return port().settings().port; }
SERIALCM2_CHECK_ABI(get_comport_comnumber);

SERIALCM2_EXPORT void Putchar(std::uint8_t c) {
  guarded([&] { port().set_status(port().write_char(c) ? abi::kStatusOk : abi::kPortError); });
}
SERIALCM2_CHECK_ABI(Putchar);

SERIALCM2_EXPORT bool transmitter_empty() {
  bool empty = true;
  guarded([&] { empty = port().output_empty(); });
  return empty;
}
SERIALCM2_CHECK_ABI(transmitter_empty);

SERIALCM2_EXPORT bool charready(std::int32_t) { return port().input_waiting(); }
SERIALCM2_CHECK_ABI(charready);

SERIALCM2_EXPORT void flushinbuffer() { port().flush_input(); }
SERIALCM2_CHECK_ABI(flushinbuffer);

SERIALCM2_EXPORT void flushoutbuffer() { port().flush_output(); }
SERIALCM2_CHECK_ABI(flushoutbuffer);

SERIALCM2_EXPORT void Setrts(bool on) { port().set_modem_line(TIOCM_RTS, on); }
SERIALCM2_CHECK_ABI(Setrts);

SERIALCM2_EXPORT void Setdtr(bool on) { port().set_modem_line(TIOCM_DTR, on); }
SERIALCM2_CHECK_ABI(Setdtr);

SERIALCM2_EXPORT bool IsComPortOpen() { return port().is_open(); }
SERIALCM2_CHECK_ABI(IsComPortOpen);

// Gives bytes left pending another chance to go out without a new read or write.
SERIALCM2_EXPORT void DoProcessCommunications() { port().pump_output(kProcessWaitMs); }
SERIALCM2_CHECK_ABI(DoProcessCommunications);

SERIALCM2_EXPORT std::int32_t AsyncStatus() { return port().status(); }
SERIALCM2_CHECK_ABI(AsyncStatus);
