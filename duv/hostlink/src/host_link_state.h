// The one state record of the kelvane_core3.so binding in this library copy.
#pragma once

#include <cstdint>
#include <string>

#include "kv/core3_abi.h"
#include "kv/dyn_lib.h"

namespace kv::hostlink::host_link_detail {

struct Core3Entries : DynTable {
  DynEntry<core3::ConnectToService> connectToService{*this, "connectToService", -1};
  DynEntry<core3::ExchangeBuffer> exchangeBuffer{*this, "exchangeBuffer", 0};
  DynEntry<core3::SetupCallBack> setupCallBack{*this, "setupCallBack", 0};
  DynEntry<core3::Shutdown> shutdown{*this, "shutdown"};
  DynEntry<core3::Hello> hello{*this, "hello", 0};
};

struct HostLinkState {
  DynLib library;
  Core3Entries entries;
  bool loaded = false;
  bool load_failed = false;
  bool connected = false;
  bool exchange_pause = false;
  std::uint32_t session_number = 0;
  std::string support_folder;  // empty: get_support_folder()
  std::string library_folder;  // below the support folder, checked; empty when none
  core3::EventCallback event_callback = nullptr;
};

HostLinkState& host_link_state();

// Tries every place the library may be; false (and blocked) when none works.
bool load_core3_library();

}  // namespace kv::hostlink::host_link_detail
