// The load front end as this library builds it: formats are detected
// without a status line, no register-name file is looked for, and the
// S-record module offers the programmers' file patterns. Loads go through
// load_file_data, so they write no statistics and number no source files.
#pragma once

#include "kv/load/load_front_end_form.h"

namespace kv::prog {

// "S-RECORD Object File | *.phy;*.s19;*.s;*.srec;*.glo"
ShortStr255 programming_srecord_description();

const load::LoadFrontEndForm& programming_load_front_end_form();

}  // namespace kv::prog
