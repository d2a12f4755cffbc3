// A shared probe registry for one test: a System V key that no segment or
// semaphore uses yet (so neither the product's registry nor a test running
// in parallel is touched), and both objects removed at the end, also when
// the test fails.
//
//   kv::testing::RegistrySandbox registry;
//   kv::init_shared_probe_registry();
//   EXPECT_EQ(kv::testing::run_in_child([] { return kv::claim_registry_slot("x") == 1 ? 0 : 1; }), 0);
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace kv::testing {

class RegistrySandbox {
 public:
  RegistrySandbox();
  ~RegistrySandbox();  // detaches, removes segment and semaphore, product key again
  RegistrySandbox(const RegistrySandbox&) = delete;
  RegistrySandbox& operator=(const RegistrySandbox&) = delete;

  std::int32_t key() const { return key_; }

 private:
  std::int32_t key_;
};

// Starts `body` in a forked child that begins with a fresh registry state (the
// parent's attachment is dropped) and ends with _exit(body's result; 99 when
// it throws). -1 when fork fails.
pid_t fork_child(const std::function<int()>& body);
// The child's exit code, or -1 when it did not exit normally.
int wait_for_child(pid_t child);
// fork_child, then wait_for_child.
int run_in_child(const std::function<int()>& body);

}  // namespace kv::testing
