/*
 * Keeps a pointer to one installed form and hands out a default-built form while none is
 * installed; the form is not copied, so it must stay alive until it is replaced.
 */
#include "kv/load/load_front_end_form.h"

namespace kv::load {
namespace {

const LoadFrontEndForm*& installed_form() {
  static const LoadFrontEndForm* form = nullptr;
  return form;
}

}  // namespace

const LoadFrontEndForm& load_front_end_form() {
  static const LoadFrontEndForm defaults;
  const LoadFrontEndForm* installed = installed_form();
  return installed != nullptr ? *installed : defaults;
}

// Null brings the defaults back. The returned pointer lets a caller restore what was installed
// before.
const LoadFrontEndForm* set_load_front_end_form(const LoadFrontEndForm* form) {
  const LoadFrontEndForm* previous = installed_form();
  installed_form() = form;
  return previous;
}

}  // namespace kv::load
