// Each unit keeps its process-wide state in one UnitState. On first use the
// state joins the list of this library copy (the list lives in the shared
// units, so every loaded copy has its own), and reset_all_units() puts every
// unit back to its load-time values: adding a unit needs no edit elsewhere.
//
//   HostState& state() {
//     static UnitState<HostState> s;
//     return *s;
//   }
//
// A reset that is more than a fresh record (a library to unload, a key to
// keep) is given to the constructor:
//
//   static UnitState<FtdiState> s{[](FtdiState& state) { ... }};
#pragma once

namespace kv {

// For tests: every unit of this library copy back to its load-time state,
// the units first used last reset first.
void reset_all_units();

class UnitReset {
 public:
  UnitReset(const UnitReset&) = delete;
  UnitReset& operator=(const UnitReset&) = delete;

 protected:
  UnitReset();
  virtual ~UnitReset();

 private:
  friend void reset_all_units();
  virtual void reset() = 0;
};

template <typename State>
class UnitState final : UnitReset {
 public:
  using ResetFunction = void (*)(State&);

  UnitState() : UnitState(&assign_fresh) {}
  explicit UnitState(ResetFunction reset) : reset_(reset) {}

  State& operator*() { return value_; }
  State* operator->() { return &value_; }

 private:
  static void assign_fresh(State& state) { state = State{}; }
  void reset() override { reset_(value_); }

  State value_{};
  ResetFunction reset_;
};

}  // namespace kv
