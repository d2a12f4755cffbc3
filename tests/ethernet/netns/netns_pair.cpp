/*
 * Builds two joined network namespaces by running the ip program, and can move a thread into one
 * of them. The constructor picks names first, then adds namespaces, link, addresses and route,
 * each step relying on those before it; ip() turns a failed command into an exception.
 * EnteredNetns opens a namespace by its name under /run/netns, so the pair must outlive it.
 */
#include "netns_pair.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

#include "child_process.h"

namespace kvtest {
namespace {

std::atomic<int> pairs_made{0};

void ip(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"ip"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string output;
  if (run_program(argv, &output) != 0) {
    std::string command;
    for (const std::string& a : argv) command += a + " ";
    throw std::runtime_error("failed: " + command + ": " + output);
  }
}

}  // namespace

std::string NetnsPair::unavailable_reason() {
  if (::geteuid() != 0) return "network namespaces need root";
  if (!program_available("ip")) return "the ip program is missing";
  return {};
}

NetnsPair::NetnsPair() {
  // Process 4321 gets the tag "4321x0" for its first pair and the interface "kv4321x0a". Linux
  // allows 15 characters in an interface name, so a seven-digit process id leaves four digits for
  // the counter.
  const std::string tag = std::to_string(::getpid()) + "x" + std::to_string(pairs_made++);
  a_ = "kvsap-" + tag + "-a";
  b_ = "kvsap-" + tag + "-b";
  interface_a_ = "kv" + tag + "a";
  interface_b_ = "kv" + tag + "b";
  ip({"netns", "add", a_});
  try {
    ip({"netns", "add", b_});
    ip({"link", "add", interface_a_, "netns", a_, "type", "veth", "peer", "name", interface_b_, "netns", b_});
    ip({"-n", a_, "addr", "add", std::string(kAddressA) + "/24", "dev", interface_a_});
    ip({"-n", b_, "addr", "add", std::string(kAddressB) + "/24", "dev", interface_b_});
    ip({"-n", a_, "link", "set", interface_a_, "up"});
    ip({"-n", b_, "link", "set", interface_b_, "up"});
    // Needs the interface up. Without this route, side A has no way to send to the broadcast
    // address, as it has no default route.
    ip({"-n", a_, "route", "add", "255.255.255.255", "dev", interface_a_});
  } catch (...) {
    // The destructor does not run when a constructor throws, so both are removed here. Deleting a
    // namespace that was never made only gives an exit code that is ignored.
    run_program({"ip", "netns", "del", a_});
    run_program({"ip", "netns", "del", b_});
    throw;
  }
}

NetnsPair::~NetnsPair() {
  run_program({"ip", "netns", "del", a_});
  run_program({"ip", "netns", "del", b_});
}

std::vector<std::string> NetnsPair::inside(const std::string& name, const std::vector<std::string>& argv) {
  std::vector<std::string> full{"ip", "netns", "exec", name};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

EnteredNetns::EnteredNetns(const std::string& name) {
  // setns moves one thread, so the way back is taken from thread-self; /proc/self would give the
  // main thread's namespace.
  original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  const bool entered = original_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
  if (target >= 0) ::close(target);
  if (!entered) {
    if (original_ >= 0) ::close(original_);
    throw std::runtime_error("cannot enter network namespace " + name);
  }
}

EnteredNetns::~EnteredNetns() {
  ::setns(original_, CLONE_NEWNET);
  ::close(original_);
}

}  // namespace kvtest
