// The front end's diagnostic files, "test.dat" (the load log) and "load.dat"
// (the staged blocks), and the database's dumps: written where the database
// puts its diagnostic files (kv/dbinfo/diagnostic_file.h). A failure of the
// system while writing one is said on the status output and ends that file,
// never the load.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kv/dbinfo/diagnostic_file.h"

namespace kv::load::detail {

class FrontEndDiagnostic {
 public:
  explicit FrontEndDiagnostic(std::string_view name) : name_(name) {}

  // Created or emptied; stays closed when refused.
  void open();
  bool is_open() const { return file_.has_value(); }
  void write_line(std::string_view text);
  void flush();
  void close();

 private:
  template <typename Action>
  void guarded(Action action);

  std::string name_;
  std::optional<dbinfo::DiagnosticFile> file_;
};

// One of the database's dumps (written while the dump flag is on).
void run_dump(bool (*dump)());

}  // namespace kv::load::detail
