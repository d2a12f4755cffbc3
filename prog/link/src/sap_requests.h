// Building and sending the programmer's commands: a command byte and its
// encoded parameters, sent as packet type 1 or 2 on the shared transport.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kv/sap/sap_params.h"
#include "kv/sap/sapinterface.h"

namespace kv::prog::sap_requests {

using sap::CommandStream;

inline bool send_query(const CommandStream& request) {
  return sap::send_sap_command(request, sap::kSapPacketQuery);
}
inline bool send_control(const CommandStream& request) {
  return sap::send_sap_command(request, sap::kSapPacketControl);
}
inline CommandStream with_long(std::uint8_t code, std::uint32_t value) {
  return std::move(CommandStream(code).add(sap::long_param(value).view()));
}
inline CommandStream with_byte(std::uint8_t code, std::uint8_t value) {
  return std::move(CommandStream(code).add(sap::byte_param(value).view()));
}
// Nothing when the text does not fit its length byte.
inline std::optional<CommandStream> with_text(std::uint8_t code, std::optional<std::string> encoded) {
  if (!encoded) return std::nullopt;
  return std::move(CommandStream(code).add(*encoded));
}

}  // namespace kv::prog::sap_requests
