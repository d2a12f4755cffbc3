// How a library builds the load front end. The debug library keeps the
// defaults; the programming library detects formats silently, needs no
// register-name file and offers its own S-record patterns. Not unit state:
// reset_all_units() leaves the form to its ScopedLoadFrontEndForm.
#pragma once

#include "kv/short_str.h"

namespace kv::load {

struct LoadFrontEndForm {
  // The "<file> detected as file type '<name>'." line of a format test.
  bool announce_detected_format = true;
  // The note at a front end's start when "IEEE695.INI" is missing.
  bool check_register_file = true;
  // In place of module 1's description in the file filter; none keeps it.
  ShortStr255 (*srecord_description)() = nullptr;
};

// The installed form, the defaults unless one was installed.
const LoadFrontEndForm& load_front_end_form();
// Installs `form` (null for the defaults) and answers the previous one. A
// front end that has started keeps its filter until it starts again.
const LoadFrontEndForm* set_load_front_end_form(const LoadFrontEndForm* form);

class ScopedLoadFrontEndForm {
 public:
  explicit ScopedLoadFrontEndForm(const LoadFrontEndForm& form) : previous_(set_load_front_end_form(&form)) {}
  ~ScopedLoadFrontEndForm() { set_load_front_end_form(previous_); }
  ScopedLoadFrontEndForm(const ScopedLoadFrontEndForm&) = delete;
  ScopedLoadFrontEndForm& operator=(const ScopedLoadFrontEndForm&) = delete;

 private:
  const LoadFrontEndForm* previous_;
};

}  // namespace kv::load
