// Each binder of the server and of the session names exports of the built
// library it binds: the compiler checks the entries' types, this the names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/dyn_lib.h"
#include "kv/gdbserver/probe_library.h"
#include "kv/gdbserver/session_library.h"
#include "kv/session/debug_bindings.h"

namespace {

template <typename Table>
std::vector<std::string> unbound_names(const char* path) {
  kv::DynLib library;
  if (!library.open(path)) return {"library not loaded: " + library.last_error()};
  Table table;
  const kv::BindReport report = table.bind(library);
  table.unbind();
  return report.missing;
}

TEST(LibraryBinders, EveryEntryNamesAnExportOfTheLibraryItBinds) {
  struct Binder {
    const char* name;
    const char* library;
    std::vector<std::string> (*unbound)(const char* path);
  };
  const Binder binders[] = {
      {"the server's session binder", KV_SESSIONLIB, unbound_names<kv::gdbserver::SessionApi>},
      {"the server's probe binder", KV_PROBEPORT, unbound_names<kv::gdbserver::ProbeApi>},
      {"the session's debug binder", KV_DEBUGCORE, unbound_names<kv::session::DebugBindings>},
      {"the session's dialog binder", KV_DEBUGCORE, unbound_names<kv::session::DialogBinding>},
      {"the session's programming binder", KV_FLASHPROG, unbound_names<kv::session::ProgBindings>},
  };
  for (const Binder& binder : binders)
    EXPECT_EQ(binder.unbound(binder.library), std::vector<std::string>{}) << binder.name;
}

}  // namespace
