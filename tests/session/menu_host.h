// The IDE host's side of the session menu: our stand-in kelvane_core3.so,
// put into the session's support folder and named by the host's identifier
// setting, answers menu requests with handles of its own, keeps what it was
// sent, and raises the host's events from a thread of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kv/testing/fake_host.h"
#include "kvcore3_fake.h"

namespace kv::sessionlib::testing {

inline constexpr const char* kHostIdentifier = "IOR:000000000000002249444C3A6B76";

struct MenuRequest {
  std::uint32_t operation = 0;
  std::uint32_t parent = 0;
  std::string caption;
};

class MenuHost {
 public:
  // How the next reply goes wrong.
  enum class Reply { none, refused, without_handle };

  MenuHost(kv::testing::FakeHost& host, const std::string& support_folder);
  ~MenuHost();
  MenuHost(const MenuHost&) = delete;
  MenuHost& operator=(const MenuHost&) = delete;

  bool ready() const { return handle_ != nullptr; }
  std::vector<MenuRequest> requests() const;
  // The handle of the next successful reply; they count up from there.
  void set_next_handle(std::uint32_t handle);
  std::uint32_t last_handle() const;
  // The handle the host gave the latest entry with this caption since the
  // last set_next_handle; 0 for none.
  std::uint32_t handle_of(const std::string& caption) const;
  void fail_next(Reply how);
  // What the service answers the next connects.
  void set_connect(std::int32_t status, std::uint32_t connection_number);
  void raise_events(const std::vector<std::int32_t>& events);
  void join_events();
  const KvCore3FakeJournal& journal() const;

 private:
  template <typename Function>
  Function* entry(const char* name) const;

  void* handle_ = nullptr;
  std::uint32_t first_handle_ = 0;
  std::int32_t first_request_ = 0;
};

}  // namespace kv::sessionlib::testing
