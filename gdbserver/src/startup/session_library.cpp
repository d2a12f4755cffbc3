/*
 * Loads the session library and keeps its function table, both in one static record, for the rest
 * of the server to call through session_api.
 */
#include "kv/gdbserver/session_library.h"

#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

struct SessionLibraryState {
  DynLib library;
  SessionApi api;
};

void unload(SessionLibraryState& s) {
  // The table is cleared first, so it holds no address into a closed library.
  s.api.unbind();
  s.library.close();
}

SessionLibraryState& state() {
  static UnitState<SessionLibraryState> s{&unload};
  return *s;
}

}  // namespace

const SessionApi& session_api() { return state().api; }

bool bind_session_library(const std::string& path) {
  SessionLibraryState& s = state();
  // Drops an earlier library, so a failed open leaves nothing bound.
  unload(s);
  if (!s.library.open(path, SymbolBinding::now)) {
    debug_log("Loadlibrary (" + path + ") failed with an error.");
    return false;
  }
  debug_log("Session has been opened");
  // A missing function is only logged by name and the bind still succeeds, unlike the probe
  // library, whose bind fails when incomplete.
  s.api.bind(s.library, [](const char* name, bool found) {
    if (!found) debug_log("Failed to link: " + std::string(name));
  });
  return true;
}

void unbind_session_library() { unload(state()); }

// Tells only that the library is open, not that each function was found.
bool session_library_loaded() { return state().library.is_open(); }

}  // namespace kv::gdbserver
