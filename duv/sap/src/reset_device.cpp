// The programmer reset. On every line the programmer must identify itself
// again afterwards, or the reset is reported as failed.
#include "kv/sap/sap_commands.h"
#include "kv/sap/sapinterface.h"
#include "kv/serial/serial_library.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"

using kv::serial::serial_process;
using kv::serial::serial_set_dtr;
using kv::serial::serial_set_rts;
using kv::serial::serial_transmitter_empty;

namespace kv::sap {

namespace {

constexpr std::uint8_t kReset = 0x03;
constexpr int kIdentifyTries = 10;
constexpr std::uint32_t kRetryWaitMs = 50;
constexpr std::uint32_t kPulseMs = 1;
constexpr std::int64_t kDrainLimitUs = 1'000'000;
constexpr std::string_view kMakerShortName = "Kelvane";

// RTS and DTR pulse restarts a programmer on a serial line.
void pulse_serial_reset_lines() {
  serial_set_rts(true);
  serial_set_dtr(true);
  sleep_ms(kPulseMs);
  serial_set_rts(false);
  serial_set_dtr(false);
  for (Timeout drain(kDrainLimitUs); !drain.expired(); drain.idle()) {
    serial_process();
    if (serial_transmitter_empty()) break;
  }
}

bool programmer_identifies() {
  ShortStr255 text;
  get_device_identification(text);
  return text.size() >= 3 && text.view().starts_with(kMakerShortName);
}

}  // namespace

std::int32_t RESETDEVICE(std::uint32_t wait_ms) {
  if (!sap_port_open()) return kSapDone;
  debug_log("RESETDEVICE Called");
  transmit_sap_command(CommandStream(kReset), kSapPacketControl);
  if (current_comms_type() == CommsType::Comms_SerialMode) pulse_serial_reset_lines();
  sleep_ms(wait_ms);
  for (int attempt = 0; attempt < kIdentifyTries; ++attempt) {
    if (programmer_identifies()) return kSapDone;
    sleep_ms(kRetryWaitMs);
  }
  return kSapNotBackAfterReset;
}

}  // namespace kv::sap
