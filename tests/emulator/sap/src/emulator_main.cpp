// kvsap-emulator: an emulated network programmer as a process of its own,
// for tests that run it inside a network namespace.
//
//   kvsap-emulator --listen=ADDRESS:PORT [--name=NAME] [--refuse=N]
//
// Prints "READY <port>" once it answers, and runs until its standard input
// closes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "kvemu/sap/programmer_model.h"
#include "kvemu/sap/udp_programmer.h"

namespace {

struct Options {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;
  std::string name = "Halberd-Emu";
  int refuse = 0;
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument.starts_with("--listen=")) {
      std::string_view value = argument.substr(9);
      std::size_t colon = value.rfind(':');
      if (colon == std::string_view::npos) return false;
      options.address = std::string(value.substr(0, colon));
      options.port = static_cast<std::uint16_t>(std::atoi(std::string(value.substr(colon + 1)).c_str()));
    } else if (argument.starts_with("--name=")) {
      options.name = std::string(argument.substr(7));
    } else if (argument.starts_with("--refuse=")) {
      options.refuse = std::atoi(std::string(argument.substr(9)).c_str());
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: kvsap-emulator --listen=ADDRESS:PORT [--name=NAME] [--refuse=N]\n");
    return 2;
  }
  try {
    kvemu::sap::ProgrammerConfig config;
    config.device_name = options.name;
    kvemu::sap::ProgrammerModel model(config);
    kvemu::sap::UdpProgrammer server(model, options.address, options.port);
    server.set_faults({.refuse_next = options.refuse});
    std::printf("READY %u\n", server.port());
    std::fflush(stdout);
    char ignored[64];
    while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
    }
    for (const std::string& line : server.log()) std::fprintf(stderr, "%s\n", line.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvsap-emulator: %s\n", e.what());
    return 1;
  }
}
