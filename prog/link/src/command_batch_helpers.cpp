/*
 * Passes commands to the shared probe batch. Ending a batch flushes it before clearing it, and
 * only on a USB probe, a check the plain flush does not make.
 */
#include "kv/prog/link/command_batch_helpers.h"

#include "kv/probe/command_batch.h"
#include "kv/probe/probe_protocol.h"

namespace kv::prog {

void batch_append_command(std::uint8_t last) { probe::batch_pending_probe_command(last); }

void flush_command_batch_usb() { probe::flush_probe_command_batch(probe::kCommandBatchTimeoutMs); }

void end_command_batch() {
  if (probe::probe_transport_kind() != transport::TransportKind::usb_probe) return;
  flush_command_batch_usb();
  probe::clear_probe_command_batch();
}

}  // namespace kv::prog
