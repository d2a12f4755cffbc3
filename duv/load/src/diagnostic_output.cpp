/*
 * Keeps a system error in diagnostic output from reaching the caller. File operations run through
 * guarded, which reports a std::system_error and drops the file. Later writes then find no file
 * and do nothing, so one failure gives one message until open is called again.
 */
#include "diagnostic_output.h"

#include <system_error>

#include "kv/host_services.h"

namespace kv::load::detail {
namespace {

void report(const std::system_error& failure) {
  write_status_line("ERROR - Diagnostic file not written: " + std::string(failure.what()) + ".");
}

}  // namespace

template <typename Action>
void FrontEndDiagnostic::guarded(Action action) {
  try {
    action();
  } catch (const std::system_error& failure) {
    report(failure);
    file_.reset();
  }
}

void FrontEndDiagnostic::open() {
  // The old file goes first, so a refused create leaves this closed.
  file_.reset();
  guarded([this] {
    if (std::optional<dbinfo::DiagnosticFile> created = dbinfo::DiagnosticFile::create(name_))
      file_.emplace(std::move(*created));
  });
}

void FrontEndDiagnostic::write_line(std::string_view text) {
  if (file_) guarded([&] { file_->write_line(text); });
}

void FrontEndDiagnostic::flush() {
  if (file_) guarded([this] { file_->flush(); });
}

void FrontEndDiagnostic::close() {
  if (file_) guarded([this] { file_->close(); });
  file_.reset();
}

void run_dump(bool (*dump)()) {
  try {
    dump();
  } catch (const std::system_error& failure) {
    report(failure);
  }
}

}  // namespace kv::load::detail
