#include "kv/unit_state.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kv {
namespace {

// Set when the list ends (program exit, library unload): a unit first used
// after that, from another static's destructor, joins no list.
constinit bool list_ended = false;

struct UnitList {
  ~UnitList() { list_ended = true; }
  std::mutex mutex;
  std::vector<UnitReset*> units;
};

// Built by the first unit's construction, so it ends after every unit built
// before the exit began.
UnitList& unit_list() {
  static UnitList list;
  return list;
}

}  // namespace

UnitReset::UnitReset() {
  if (list_ended) return;
  UnitList& list = unit_list();
  std::lock_guard lock(list.mutex);
  list.units.push_back(this);
}

UnitReset::~UnitReset() {
  if (list_ended) return;
  UnitList& list = unit_list();
  std::lock_guard lock(list.mutex);
  std::erase(list.units, this);
}

void reset_all_units() {
  std::vector<UnitReset*> units;
  {
    UnitList& list = unit_list();
    std::lock_guard lock(list.mutex);
    units = list.units;
  }
  std::for_each(units.rbegin(), units.rend(), [](UnitReset* unit) { unit->reset(); });
}

}  // namespace kv
