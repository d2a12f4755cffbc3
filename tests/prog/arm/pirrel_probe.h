// A second probe on the same emulated target: one device of our stand-in
// probe-firmware library, whose exchanges go to the target that the
// BackendTarget's USB probe already reaches. Opening it makes the library
// the probe's driver (port 22, after the libusb probe on port 21).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "backend_target.h"

namespace kv::testing {

class PirrelProbe {
 public:
  explicit PirrelProbe(BackendTarget& target) : target_(target) {}
  ~PirrelProbe();
  PirrelProbe(const PirrelProbe&) = delete;
  PirrelProbe& operator=(const PirrelProbe&) = delete;

  // Places and loads the library, lists its device and opens the port on it.
  ::testing::AssertionResult open();
  // Escape-7 exchanges the library passed to the target so far.
  int exchanges() const { return exchanges_; }
  // The target's answers to the timed read pairs (sub-command 0x70): the
  // first and the second word of each.
  struct WordPair {
    std::uint32_t first, second;
  };
  const std::vector<WordPair>& timed_read_pairs() const { return timed_read_pairs_; }

 private:
  static std::uint8_t exchange(void* context, std::uint8_t command, std::int32_t* length, std::uint8_t* data);

  BackendTarget& target_;
  void* handle_ = nullptr;
  int exchanges_ = 0;
  std::vector<WordPair> timed_read_pairs_;
};

}  // namespace kv::testing
