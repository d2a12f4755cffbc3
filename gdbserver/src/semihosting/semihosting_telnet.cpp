/*
 * Runs a small Telnet server on its own thread, linking a remote terminal to the semihosting
 * console. The thread polls the listener, a wake descriptor and the clients; bytes from the first
 * client pass through the Telnet filter into the console input, while the other clients' bytes are
 * discarded. Target output goes the opposite way, to the first client, from whichever thread calls
 * send_to_console_client. When the first client leaves, the next in line takes its place. Starting
 * fills the shared state before the thread runs, and stopping joins the thread before closing its
 * descriptors.
 */
#include "kv/gdbserver/semihosting_telnet.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "../protocol/tcp_socket.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/semihosting_console.h"
#include "kv/trace_log.h"

namespace kv::gdbserver {
namespace {

constexpr std::size_t kConnectionLimit = 10;
constexpr int kPollMs = 20;
constexpr std::size_t kReadChunk = 4096;
constexpr time_t kSendLimitSeconds = 1;
constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kSe = 240;
// WILL, WONT, DO and DONT are the consecutive values 251 to 254, so the two ends are enough for a
// range test.
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kDont = 254;

struct ConsoleClient {
  int fd;
  TelnetInputFilter filter;
};

struct TelnetState {
  std::mutex clients_lock;
  std::vector<ConsoleClient> clients;  // the first one is served
  int listener = -1;
  int wake_fd = -1;
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::thread thread;
};

TelnetState& state() {
  static TelnetState s;
  return s;
}

void accept_waiting(TelnetState& s) {
  std::string peer;
  const int fd = accept_client(s.listener, peer);
  if (fd < 0) return;
  const std::lock_guard lock(s.clients_lock);
  if (s.clients.size() >= kConnectionLimit) {
    close_socket(fd);
    return;
  }
  // Target output is written under the packet lock: a client that stops
  // reading must not hold up the GDB connections for longer than this.
  const timeval send_limit{kSendLimitSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
  // Sent before the client joins the list and with the lock held, so the greeting comes ahead of
  // any target output.
  write_all(fd, std::string(kConsoleGreeting) + "\r\n");
  s.clients.push_back({fd, {}});
}

// The first client's bytes, as many as the console input can take; false when it is gone.
bool receive_from_first(ConsoleClient& client) {
  const std::size_t room = console_input_room();
  // The client is kept and its bytes stay in the socket until the console input has been drained.
  if (room == 0) return true;
  std::array<char, kReadChunk> bytes;
  // Reading no more than the room keeps append_console_input from cutting bytes off, as filtering
  // never makes them more.
  const long count = read_some(client.fd, bytes.data(), std::min(room, bytes.size()));
  if (count <= 0) return false;
  std::array<char, kReadChunk> data;
  const std::size_t n = client.filter.filter({bytes.data(), static_cast<std::size_t>(count)}, data.data());
  append_console_input({reinterpret_cast<const std::uint8_t*>(data.data()), n});
  return true;
}

// The others are not served: what they type is dropped.
bool drain(const ConsoleClient& client) {
  std::array<char, kReadChunk> bytes;
  return read_some(client.fd, bytes.data(), bytes.size()) > 0;
}

// `fds`: the listener, the wake signal, then the clients as they were
// polled; one accepted since waits for the next poll.
void serve_clients(TelnetState& s, const std::vector<pollfd>& fds) {
  const std::lock_guard lock(s.clients_lock);
  // Survivors keep their order, so the next oldest client becomes the first when the first one
  // goes.
  std::vector<ConsoleClient> kept;
  for (std::size_t i = 0; i < s.clients.size(); ++i) {
    ConsoleClient& client = s.clients[i];
    // New clients are appended at the end, so earlier positions still match. With two clients
    // polled, fds has 4 entries: index 1 maps to fds[3], while a third client at index 2 would
    // need fds[4] and is skipped.
    const bool polled = i + 2 < fds.size();
    const bool ready = polled && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    const bool alive = !ready || (i == 0 ? receive_from_first(client) : drain(client));
    if (alive)
      kept.push_back(std::move(client));
    else
      close_socket(client.fd);
  }
  s.clients = std::move(kept);
}

void serve(TelnetState& s) {
  while (!s.stopping) {
    std::vector<pollfd> fds{{s.listener, POLLIN, 0}, {s.wake_fd, POLLIN, 0}};
    {
      const std::lock_guard lock(s.clients_lock);
      for (std::size_t i = 0; i < s.clients.size(); ++i) {
        // A full console input leaves the first client's bytes in its connection.
        const bool wanted = i != 0 || console_input_room() > 0;
        // With no events requested, poll still reports a hang-up or an error.
        fds.push_back({s.clients[i].fd, static_cast<short>(wanted ? POLLIN : 0), 0});
      }
    }
    // The timeout makes the loop look at the console room again, so a paused first client resumes
    // soon after the input is drained. An interrupted poll just starts over.
    if (::poll(fds.data(), fds.size(), kPollMs) < 0) continue;
    if ((fds[0].revents & POLLIN) != 0) accept_waiting(s);
    serve_clients(s, fds);
  }
}

}  // namespace

// Strips Telnet commands and turns line ends into '\n'. Each input byte yields at most one output
// byte, so out needs room for in.size() characters. The state lives in the object, so a sequence
// split between two reads is still recognized.
std::size_t TelnetInputFilter::filter(std::string_view in, char* out) {
  std::size_t n = 0;
  const auto emit = [&](char c) {
    // The second half of CR LF or CR NUL is dropped, as the CR has already become '\n': "a\r\nb"
    // gives "a\nb".
    if (std::exchange(after_cr_, false) && (c == '\n' || c == '\0')) return;
    if (c == '\r') after_cr_ = true;
    out[n++] = c == '\r' ? '\n' : c;
  };
  for (const char c : in) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::data:
        if (byte == kIac)
          state_ = State::command;
        else
          emit(c);
        break;
      case State::command:
        // Two-byte commands end here; the tests below override this for the longer ones. A doubled
        // 255 stands for one literal 255 data byte.
        state_ = State::data;
        if (byte == kIac) emit(c);
        if (byte >= kWill && byte <= kDont) state_ = State::option;
        if (byte == kSb) state_ = State::subnegotiation;
        break;
      case State::option:
        state_ = State::data;
        break;
      case State::subnegotiation:
        if (byte == kIac) state_ = State::subnegotiation_command;
        break;
      case State::subnegotiation_command:
        // Only SE ends the subnegotiation; after any other byte, such as a doubled 255, skipping
        // goes on.
        state_ = byte == kSe ? State::data : State::subnegotiation;
        break;
    }
  }
  return n;
}

bool start_telnet_server(const std::string& address, std::uint16_t port) {
  TelnetState& s = state();
  // A joinable thread is the mark of a running server; the new address and port are then ignored.
  if (s.thread.joinable()) {
    debug_log("Telnet Server already running");
    return true;
  }
  const ListenResult result = listen_on(address, port);
  if (result.fd < 0) {
    write_message(MessageLevel::error, "EXCEPTION : " + result.error);
    return false;
  }
  s.listener = result.fd;
  s.wake_fd = make_wake_fd();
  s.port = port;
  s.stopping = false;
  s.thread = std::thread([&s] { serve(s); });
  write_message(MessageLevel::plain, "Telnet server running on " + address + ":" + std::to_string(port));
  return true;
}

void stop_telnet_server() {
  TelnetState& s = state();
  if (!s.thread.joinable()) return;
  // Set before the wake, so the thread sees it when poll returns.
  s.stopping = true;
  wake(s.wake_fd);
  // The thread still uses the descriptors and the client list until it has ended.
  s.thread.join();
  for (const ConsoleClient& client : s.clients) close_socket(client.fd);
  s.clients.clear();
  close_socket(s.listener);
  close_socket(s.wake_fd);
  s.listener = s.wake_fd = -1;
  // Port 0 tells callers of telnet_server_port that no server is running.
  s.port = 0;
}

std::uint16_t telnet_server_port() { return state().port; }

void send_to_console_client(std::string_view text) {
  TelnetState& s = state();
  const std::lock_guard lock(s.clients_lock);
  if (!s.clients.empty()) write_all(s.clients.front().fd, text);
}

}  // namespace kv::gdbserver
