// A USB programmer of the trace subtype: a bulk read request is answered by
// its acknowledge frame and then the raw trace bytes on the reply pipe.
#include "kvemu/sap/usb_trace_probe.h"

#include "kvemu/sap/usb_programmer.h"

namespace kvemu::sap {
namespace {

class TracePayloads final : public FramePayloadHandler {
 public:
  TracePayloads(ProgrammerModel& model, std::shared_ptr<TraceProbe> trace, FramedUsbDevice& device)
      : model_(model), trace_(std::move(trace)), device_(device) {}
  std::optional<std::vector<std::uint8_t>> handle_request(std::span<const std::uint8_t> payload) override {
    if (payload.empty()) return std::nullopt;
    if (payload[0] != TraceProbe::kPacketType) return model_.handle(payload[0], payload.subspan(1)).reply;
    auto reply = trace_->handle(payload[0], payload.subspan(1));
    std::vector<std::uint8_t> raw = trace_->take_bulk();
    if (!reply || raw.empty()) return reply;
    device_.queue_reply(*reply);
    device_.queue_raw_reply(std::move(raw));
    return std::nullopt;
  }

 private:
  ProgrammerModel& model_;
  std::shared_ptr<TraceProbe> trace_;
  FramedUsbDevice& device_;
};

}  // namespace

std::shared_ptr<FramedUsbDevice> make_usb_trace_probe(ProgrammerModel& model,
                                                      std::shared_ptr<TraceProbe> trace,
                                                      const std::string& name) {
  auto device = std::make_shared<FramedUsbDevice>(usb_programmer_config("Kelvane,2," + name + ",Rev C"));
  device->set_payload_handler(std::make_shared<TracePayloads>(model, std::move(trace), *device));
  return device;
}

}  // namespace kvemu::sap
