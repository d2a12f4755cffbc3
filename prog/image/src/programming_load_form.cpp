/*
 * Builds the load form once, on first use, and returns that same constant object afterwards; the
 * S-record description goes in as a function, not as text.
 */
#include "kv/prog/programming_load_form.h"

namespace kv::prog {

ShortStr255 programming_srecord_description() {
  return "S-RECORD Object File | *.phy;*.s19;*.s;*.srec;*.glo";
}

const load::LoadFrontEndForm& programming_load_front_end_form() {
  static const load::LoadFrontEndForm form{.announce_detected_format = false,
                                           .check_register_file = false,
                                           .srecord_description = &programming_srecord_description};
  return form;
}

}  // namespace kv::prog
