// kvsap-emulator: an emulated programmer as a process of its own, for tests
// that run it inside a network namespace or lose it in mid-session.
//
//   kvsap-emulator (--listen=ADDRESS:PORT | --serial) [--name=NAME] [--refuse=N]
//                  [--kill-at=N | --stop-at=N]
//
// --listen answers over UDP and prints "READY <port>"; --serial answers on a
// pseudo-terminal and prints "READY <terminal>". --kill-at and --stop-at end
// the process with SIGKILL, or stop it with SIGSTOP, when its N-th request
// (counted from 1) arrives, before that request is answered. It runs until
// its standard input closes.
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "kvemu/sap/programmer_model.h"
#include "kvemu/sap/serial_programmer.h"
#include "kvemu/sap/udp_programmer.h"

namespace {

struct Options {
  bool serial = false;
  bool listen = false;
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;
  std::string name = "Halberd-Emu";
  int refuse = 0;
  int fault_at = 0;
  int fault_signal = 0;
};

bool whole_number(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc{} && end == text.data() + text.size() && value >= 0;
}

bool parse_listen(std::string_view value, Options& options) {
  const std::size_t colon = value.rfind(':');
  int port = 0;
  if (colon == std::string_view::npos || !whole_number(value.substr(colon + 1), port) || port > 65535)
    return false;
  options.address = std::string(value.substr(0, colon));
  options.port = static_cast<std::uint16_t>(port);
  options.listen = true;
  return true;
}

bool parse_fault(std::string_view value, int signal_number, Options& options) {
  options.fault_signal = signal_number;
  return whole_number(value, options.fault_at) && options.fault_at > 0;
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    bool ok = true;
    if (argument.starts_with("--listen="))
      ok = parse_listen(argument.substr(9), options);
    else if (argument == "--serial")
      options.serial = true;
    else if (argument.starts_with("--name="))
      options.name = std::string(argument.substr(7));
    else if (argument.starts_with("--refuse="))
      ok = whole_number(argument.substr(9), options.refuse);
    else if (argument.starts_with("--kill-at="))
      ok = parse_fault(argument.substr(10), SIGKILL, options);
    else if (argument.starts_with("--stop-at="))
      ok = parse_fault(argument.substr(10), SIGSTOP, options);
    else
      ok = false;
    if (!ok) return false;
  }
  return options.serial != options.listen;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: kvsap-emulator (--listen=ADDRESS:PORT | --serial) [--name=NAME] [--refuse=N]\n"
                 "                      [--kill-at=N | --stop-at=N]\n");
    return 2;
  }
  try {
    kvemu::sap::ProgrammerConfig config;
    config.device_name = options.name;
    kvemu::sap::ProgrammerModel model(config);
    if (options.fault_at > 0)
      model.set_request_hook([&options](int number) {
        if (number == options.fault_at) ::raise(options.fault_signal);
      });
    std::unique_ptr<kvemu::sap::UdpProgrammer> network;
    std::unique_ptr<kvemu::sap::SerialProgrammer> serial;
    if (options.serial) {
      serial = std::make_unique<kvemu::sap::SerialProgrammer>(model);
      std::printf("READY %s\n", serial->device_path().c_str());
    } else {
      network = std::make_unique<kvemu::sap::UdpProgrammer>(model, options.address, options.port);
      network->set_faults({.refuse_next = options.refuse});
      std::printf("READY %u\n", network->port());
    }
    std::fflush(stdout);
    char ignored[64];
    while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
    }
    if (network)
      for (const std::string& line : network->log()) std::fprintf(stderr, "%s\n", line.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvsap-emulator: %s\n", e.what());
    return 1;
  }
}
