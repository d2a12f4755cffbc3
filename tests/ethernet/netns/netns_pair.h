// Two network namespaces of a test's own, joined by a veth pair:
// side A 192.0.2.1/24 (with a route for 255.255.255.255), side B 192.0.2.2/24.
// Names carry the process id and a counter, so parallel tests never meet;
// the namespaces (and with them the veth pair) go when the object goes.
#pragma once

#include <string>
#include <vector>

namespace kvtest {

class NetnsPair {
 public:
  // Empty when the pair can be made here; else why not (not root, no `ip`).
  static std::string unavailable_reason();

  NetnsPair();  // throws std::runtime_error when a step fails
  ~NetnsPair();
  NetnsPair(const NetnsPair&) = delete;
  NetnsPair& operator=(const NetnsPair&) = delete;

  const std::string& a() const { return a_; }
  const std::string& b() const { return b_; }
  const std::string& interface_a() const { return interface_a_; }
  static constexpr const char* kAddressA = "192.0.2.1";
  static constexpr const char* kAddressB = "192.0.2.2";

  // `ip netns exec <namespace>` in front of argv.
  static std::vector<std::string> inside(const std::string& name, const std::vector<std::string>& argv);

 private:
  std::string a_, b_, interface_a_, interface_b_;
};

// Moves the calling thread into a namespace for its life, then back.
class EnteredNetns {
 public:
  explicit EnteredNetns(const std::string& name);
  ~EnteredNetns();
  EnteredNetns(const EnteredNetns&) = delete;
  EnteredNetns& operator=(const EnteredNetns&) = delete;

 private:
  int original_ = -1;
};

}  // namespace kvtest
