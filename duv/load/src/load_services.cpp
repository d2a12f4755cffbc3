#include "kv/load/load_services.h"

namespace kv::load {
namespace {

LoadServices* installed_services = nullptr;

}  // namespace

LoadServices& load_services() {
  static LoadServices defaults;
  return installed_services != nullptr ? *installed_services : defaults;
}

LoadServices* set_load_services(LoadServices* services) {
  LoadServices* previous = installed_services;
  installed_services = services;
  return previous;
}

}  // namespace kv::load
