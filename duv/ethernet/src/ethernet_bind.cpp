// Binding of the transport's socket and the target settings.
#include <exception>
#include <string>

#include "ethernet_state.h"
#include "kv/trace_log.h"

namespace kv::ethernet {

using ethernet_detail::state;

namespace {

// Closes and reopens the one shared socket on a chosen local address, and keeps the target
// address, target port and request number that sending and reply matching read. All of it lives in
// the object behind state(), and where no socket could be created the binding functions do
// nothing. save_ip_bind and restore_ip_bind form a pair: the first closes the socket, the second
// brings back the saved condition.
constexpr std::uint16_t kFirstLocalPort = kLocalBasePort + 1;
constexpr std::uint16_t kLastLocalPort = kLocalBasePort + 99;

}  // namespace

bool bind_network(std::string_view address) {
  UdpSocket* socket = state().socket.get();
  // A missing socket counts as success, so true alone does not prove that anything is bound.
  if (socket == nullptr) return true;
  debug_log("Attempting network bind to :" + std::string(address));
  try {
    // An active socket ignores activate(), so without this close the new binding would not take
    // effect.
    socket->deactivate();
    socket->set_binding(address, kFirstLocalPort, kLastLocalPort);
    socket->activate();
    state().bound_network_address = address;
    debug_log("DUV/PROG successfully set IP to :" + std::string(address) +
              " port:" + std::to_string(socket->local_port()));
    return true;
  } catch (const std::exception& e) {
    debug_log(std::string("IP Bind Exception :") + e.what());
    return false;
  }
}

void bind_network_or_any(std::string_view address) {
  if (state().socket == nullptr) return;
  // The empty address binds to all local interfaces.
  if (!bind_network(address)) bind_network("");
}

void save_ip_bind() {
  UdpSocket* socket = state().socket.get();
  if (socket == nullptr) return;
  // Read before deactivate(), which clears the flag.
  state().saved_socket_active = socket->active();
  socket->deactivate();
}

void restore_ip_bind() {
  UdpSocket* socket = state().socket.get();
  if (socket == nullptr) return;
  try {
    // Activation searches the port range from its start again, so the local port may differ from
    // the earlier one.
    if (state().saved_socket_active)
      socket->activate();
    else
      socket->deactivate();
  } catch (const std::exception& e) {
    debug_log(std::string("IP restore Bind Exception :") + e.what());
  }
}

bool ip_bind_active() {
  UdpSocket* socket = state().socket.get();
  return socket != nullptr && socket->active();
}

ShortStr255 bound_network_address() { return state().bound_network_address; }
ShortStr255 ethernet_init_error() { return state().init_error; }

std::uint16_t ethernet_local_port() {
  UdpSocket* socket = state().socket.get();
  return socket != nullptr ? socket->local_port() : 0;
}

void set_ethernet_ip_number(std::string_view address) { state().ip_number = address; }
ShortStr255 get_ethernet_ip_number() { return state().ip_number; }
void set_ethernet_port(std::uint16_t port) { state().port = port; }
std::uint16_t get_ethernet_port() { return state().port; }
void set_configured_device_port(std::uint16_t port) { state().configured_port = port; }
std::uint16_t configured_device_port() { return state().configured_port; }

std::uint16_t get_request_number() { return state().request_number; }

void next_request_number() {
  // Numbers run from 1 to 65534: after 65534 the remainder is 0, which becomes 1.
  std::uint16_t next = static_cast<std::uint16_t>((std::uint32_t{state().request_number} + 1) % 65535);
  state().request_number = next == 0 ? 1 : next;
}

void report_network_notice(std::string_view) {}

}  // namespace kv::ethernet
