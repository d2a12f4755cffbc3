/*
 * Listens on the GDB ports, one for each core, and on an optional GDB/MI port, and gives each
 * accepted connection a GdbClient with its own thread. start_servers binds the ports and starts
 * the accept thread, which takes connections and reaps ended clients until stop_servers joins it.
 * Client threads serve their batches under packet_lock, where make_current_client first selects
 * the core that the port stands for. The client list has its own mutex, which can be taken while
 * packet_lock is held.
 */
#include "kv/gdbserver/gdb_tcp_server.h"

#include <poll.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "gdb_client.h"
#include "kv/gdbserver/core_kind.h"
#include "kv/gdbserver/library_wait.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/server_options.h"
#include "kv/gdbserver/target_descriptions.h"
#include "kv/gdbserver/target_settings.h"
#include "tcp_socket.h"

namespace kv::gdbserver {
namespace {

constexpr std::uint32_t kHighestPort = 65535;
constexpr int kPortStep = 2;
constexpr int kAcceptPollMs = 100;
constexpr std::string_view kPortInUseAdvice =
    "Another GDB Server debug session may be using the same Server Port number. To run simultaneous debug "
    "sessions, please specify a unique Server Port and GDBMI Port in the Debug Configuration for each "
    "project. If "
    "another session is not running simultaneously, make sure that the chosen port is available and that "
    "kvgdbserver_console and the arm-none-eabi-gdb processes have terminated.";

struct Listener {
  int fd;
  std::uint16_t port;
};

// The listeners, ports and wake_fd are set before accept_thread starts and torn down after it has
// ended, so that thread reads them without a lock. clients and current are shared with the client
// threads and need clients_mutex.
struct ServerState {
  std::vector<Listener> listeners;
  std::uint16_t base_port = 0;
  std::uint16_t mi_port = 0;  // 0 when no GDB/MI port is bound
  int wake_fd = -1;
  std::atomic<bool> stopping{false};
  std::thread accept_thread;
  std::mutex clients_mutex;
  std::vector<std::shared_ptr<GdbClient>> clients;
  // Weak, so a client that has gone is not kept alive by having been the last one served.
  std::weak_ptr<GdbClient> current;
  std::int32_t armv8_known_for_core = 0;
};

ServerState& state() {
  static ServerState s;
  return s;
}

bool is_loopback(const std::string& address) { return address.starts_with("127."); }

void reap_finished_clients(ServerState& s) {
  std::vector<std::shared_ptr<GdbClient>> finished;
  {
    const std::lock_guard lock(s.clients_mutex);
    // The partition is stable because make_room takes the first silent client in the list as the
    // oldest.
    auto done = std::stable_partition(s.clients.begin(), s.clients.end(),
                                      [](const auto& client) { return !client->finished(); });
    // These copies keep the clients alive past the erase, so they are joined and destroyed without
    // clients_mutex held.
    finished.assign(done, s.clients.end());
    s.clients.erase(done, s.clients.end());
  }
  for (const auto& client : finished) client->join();
}

// Selecting a core the device lacks reaches its real core under another
// number: a client there would halt and read the core another client debugs.
// Before the target descriptions are read every port is open.
bool device_lacks_core(const ServerState& s, const Listener& listener) {
  if (listener.port == s.mi_port) return false;
  const std::size_t described = target_description_texts().size();
  const std::int32_t core = core_of_port(listener.port, s.base_port);
  if (described == 0 || static_cast<std::size_t>(core) <= described) return false;
  write_message(MessageLevel::error, "Connection on port " + std::to_string(listener.port) +
                                         " refused: the device has no core " + std::to_string(core));
  return true;
}

// Called with clients_mutex held. A closing client gives up its place at once, although it stays
// in the list until its thread has ended.
std::size_t open_clients(const ServerState& s) {
  return static_cast<std::size_t>(std::count_if(s.clients.begin(), s.clients.end(),
                                                [](const auto& client) { return !client->closing(); }));
}

// Connections that never sent a byte must not lock the client out: the
// oldest of them gives up its place. A client that has talked keeps it.
bool make_room(ServerState& s) {
  const auto silent = std::find_if(s.clients.begin(), s.clients.end(),
                                   [](const auto& client) { return !client->closing() && client->silent(); });
  if (silent == s.clients.end()) return false;
  (*silent)->close();
  // The evicted client's thread ends later and reap_finished_clients joins it, so accepting does
  // not wait here.
  return true;
}

void accept_waiting(ServerState& s, const Listener& listener) {
  std::string peer;
  const int fd = accept_client(listener.fd, peer);
  if (fd < 0) return;
  if (device_lacks_core(s, listener)) {
    close_socket(fd);
    return;
  }
  const std::lock_guard lock(s.clients_mutex);
  // As many clients as there are ports.
  if (open_clients(s) >= s.listeners.size() && !make_room(s)) {
    close_socket(fd);
    return;
  }
  // The client owns fd from here and closes it in its destructor. On the GDB/MI port the core
  // number has no meaning and selects nothing.
  auto client = std::make_shared<GdbClient>(fd, core_of_port(listener.port, s.base_port), peer,
                                            listener.port == s.mi_port);
  s.clients.push_back(client);
  client->start();
}

void accept_loop(ServerState& s) {
  std::vector<pollfd> fds;
  for (const Listener& l : s.listeners) fds.push_back({l.fd, POLLIN, 0});
  // Last, so that fds[i] and s.listeners[i] stay in step. Its event needs no handling: ending the
  // poll is enough to have stopping tested.
  fds.push_back({s.wake_fd, POLLIN, 0});
  while (!s.stopping) {
    if (::poll(fds.data(), fds.size(), kAcceptPollMs) > 0)
      for (std::size_t i = 0; i < s.listeners.size(); ++i)
        if ((fds[i].revents & POLLIN) != 0) accept_waiting(s, s.listeners[i]);
    reap_finished_clients(s);
  }
}

void close_listeners(std::vector<Listener>& listeners) {
  for (const Listener& l : listeners) close_socket(l.fd);
  listeners.clear();
}

// All ports or none: a port that cannot be bound closes the ones before it.
std::optional<std::vector<Listener>> bind_all(const std::string& address,
                                              const std::vector<std::uint16_t>& ports) {
  std::vector<Listener> listeners;
  for (const std::uint16_t port : ports) {
    const ListenResult result = listen_on(address, port);
    if (result.fd < 0) {
      close_listeners(listeners);
      report_launch_failure(result.error + std::string(kPortInUseAdvice));
      return std::nullopt;
    }
    listeners.push_back({result.fd, port});
  }
  return listeners;
}

}  // namespace

std::optional<std::vector<std::uint16_t>> gdb_port_plan(std::uint32_t base_port) {
  // The base and nine steps of 2 have to fit 16 bits: 65517 + 18 = 65535 passes, 65518 does not.
  if (base_port == 0 || base_port + kPortStep * (kGdbPortCount - 1) > kHighestPort) return std::nullopt;
  std::vector<std::uint16_t> ports;
  for (int i = 0; i < kGdbPortCount; ++i)
    ports.push_back(static_cast<std::uint16_t>(base_port + kPortStep * i));
  return ports;
}

// The base port serves core 1 and each step of 2 the next core: with base 3000, port 3004 gives
// (3004 - 2998) / 2 = 3.
std::int32_t core_of_port(std::uint16_t local_port, std::uint16_t base_port) {
  return (static_cast<std::int32_t>(local_port) - (static_cast<std::int32_t>(base_port) - kPortStep)) /
         kPortStep;
}

bool start_servers() {
  ServerState& s = state();
  if (s.accept_thread.joinable()) return false;
  const ServerOptions& options = server_options();
  const std::optional<std::vector<std::uint16_t>> ports = gdb_port_plan(options.server_port);
  if (!ports) {
    report_launch_failure("The Server Port " + std::to_string(options.server_port) +
                          " leaves no room for the ten GDB ports: the highest base port is " +
                          std::to_string(kHighestPort - kPortStep * (kGdbPortCount - 1)) + ".");
    return false;
  }
  const std::string& address = options.server_address;
  if (!is_loopback(address))
    write_message(MessageLevel::error, "Warning: the server address " + address +
                                           " is not a loopback address; every host that reaches it can "
                                           "control the target and read and write this host's files.");
  std::vector<std::uint16_t> bound_ports = *ports;
  // The GDB/MI port goes last, so the first ports->size() listeners are the GDB ports, as the
  // messages below count on.
  if (options.gdbmi_enabled) bound_ports.push_back(options.gdbmi_port);
  std::optional<std::vector<Listener>> listeners = bind_all(address, bound_ports);
  if (!listeners) return false;
  // The state changes after the bind has succeeded, so a failed start leaves it as it was.
  s.listeners = std::move(*listeners);
  s.base_port = options.server_port;
  s.mi_port = options.gdbmi_enabled ? options.gdbmi_port : 0;
  s.wake_fd = make_wake_fd();
  s.stopping = false;
  s.armv8_known_for_core = 0;
  for (std::size_t i = 0; i < ports->size(); ++i)
    write_message(MessageLevel::plain, "Server " + std::to_string(i + 1) + " running on " + address + ":" +
                                           std::to_string(s.listeners[i].port));
  if (s.mi_port != 0)
    write_message(MessageLevel::plain,
                  "GDBMI Server running on " + address + ":" + std::to_string(s.mi_port));
  s.accept_thread = std::thread([&s] { accept_loop(s); });
  write_message(MessageLevel::plain, "All Servers Running");
  return true;
}

// The accept thread is joined first, so no client can be added after the list is taken. The caller
// must not hold packet_lock: a GDB client that has talked takes it once more before its thread
// ends, and the join would wait forever.
void stop_servers() {
  ServerState& s = state();
  if (!s.accept_thread.joinable()) return;
  s.stopping = true;
  wake(s.wake_fd);
  s.accept_thread.join();
  std::vector<std::shared_ptr<GdbClient>> clients;
  {
    const std::lock_guard lock(s.clients_mutex);
    // Taken out under the lock but joined without it, because a client still serving a batch needs
    // clients_mutex in make_current_client.
    clients.swap(s.clients);
  }
  // All are told to close before the first join, so they wind down side by side.
  for (const auto& client : clients) client->close();
  for (const auto& client : clients) client->join();
  close_listeners(s.listeners);
  close_socket(s.wake_fd);
  s.wake_fd = -1;
}

std::vector<std::uint16_t> listening_ports() {
  std::vector<std::uint16_t> ports;
  for (const Listener& l : state().listeners) ports.push_back(l.port);
  return ports;
}

void send_to_gdb(std::string_view text) {
  ServerState& s = state();
  const std::lock_guard lock(s.clients_mutex);
  if (s.clients.empty()) return;
  if (const std::shared_ptr<GdbClient> client = s.current.lock()) client->write(text);
}

std::mutex& packet_lock() {
  static std::mutex lock;
  return lock;
}

// This is the lock that batches are served under. It is not recursive, so a thread that holds it
// must not enter again.
void enter_server_lock() { packet_lock().lock(); }
void leave_server_lock() { packet_lock().unlock(); }

// Called with packet_lock held, since it changes the core selected in the library.
void make_current_client(const std::shared_ptr<GdbClient>& client) {
  ServerState& s = state();
  {
    const std::lock_guard lock(s.clients_mutex);
    s.current = client;
  }
  const std::int32_t core = client->core();
  const std::int32_t library_core = library_call_waiting() ? core_of_waiting_call() : current_core();
  if (core != library_core) select_core(core);
  // Also for the first batch: the flag is only known once the library was asked.
  if (s.armv8_known_for_core != core) {
    refresh_core_is_armv8();
    // Recorded after the refresh, so if that throws, the next batch asks again.
    s.armv8_known_for_core = core;
  }
}

}  // namespace kv::gdbserver
