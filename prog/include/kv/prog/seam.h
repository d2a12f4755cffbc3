// One seam of the library: an interface whose implementation tests or a
// later layer install, with the library's own in use until then.
//
//   CommandHandlers& command_handlers();                       // installed or own
//   CommandHandlers* set_command_handlers(CommandHandlers*);   // nullptr: own again
//   using ScopedCommandHandlers = ScopedSeam<CommandHandlers, set_command_handlers>;
#pragma once

#include <utility>

namespace kv::prog {

template <typename Interface>
class SeamSlot {
 public:
  Interface& in_use(Interface& own) const { return installed_ != nullptr ? *installed_ : own; }
  // Returns the previous one (nullptr for the library's own).
  Interface* install(Interface* next) { return std::exchange(installed_, next); }

 private:
  Interface* installed_ = nullptr;
};

template <typename Interface, Interface* (*Install)(Interface*)>
class ScopedSeam {
 public:
  explicit ScopedSeam(Interface& replacement) : previous_(Install(&replacement)) {}
  ~ScopedSeam() { Install(previous_); }
  ScopedSeam(const ScopedSeam&) = delete;
  ScopedSeam& operator=(const ScopedSeam&) = delete;

 private:
  Interface* previous_;
};

}  // namespace kv::prog
