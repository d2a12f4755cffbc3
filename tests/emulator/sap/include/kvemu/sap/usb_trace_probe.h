// The USB side of the trace probe.
#pragma once

#include <memory>
#include <string>

#include "kvemu/framed_usb_device.h"
#include "kvemu/sap/trace_probe.h"

namespace kvemu::sap {

// A USB programmer of the trace subtype ("Kelvane,2,<name>,Rev C") whose
// packet type 127 goes to `trace` and the rest to `model`.
std::shared_ptr<FramedUsbDevice> make_usb_trace_probe(ProgrammerModel& model,
                                                      std::shared_ptr<TraceProbe> trace,
                                                      const std::string& name);

}  // namespace kvemu::sap
