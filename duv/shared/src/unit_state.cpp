#include "kv/unit_state.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kv {
namespace {

struct UnitList {
  std::mutex mutex;
  std::vector<UnitReset*> units;
};

// Never destroyed: a unit's state may still end after other statics at exit.
UnitList& unit_list() {
  static UnitList* list = new UnitList;
  return *list;
}

}  // namespace

UnitReset::UnitReset() {
  UnitList& list = unit_list();
  std::lock_guard lock(list.mutex);
  list.units.push_back(this);
}

UnitReset::~UnitReset() {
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
