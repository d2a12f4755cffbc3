// File and file-name helpers of this library.
#pragma once

#include <string>
#include <string_view>

namespace kv::prog {

// Deletes the files (not folders) of `folder` whose names match `pattern`
// ("?" and "*" wildcards). A file that cannot be deleted is passed over.
void delete_matching_files(std::string_view pattern, std::string_view folder);

// Blanks and * & \ / : | < > " become "-".
std::string make_file_name_safe(std::string_view text);

// The extension that the filter's pattern number `index` (from 0) offers:
// for "S19 files|*.s19;*.srec|All files|*.*", "s19" for 0 and "" for 1.
std::string dialog_filter_extension(std::string_view filter, int index);
// A name cut before its first ".."; a name holding the placeholder
// extension "$_~" gets the extension of the filter's pattern instead.
std::string apply_dialog_extension(std::string_view name, std::string_view filter, int index);
// A name part with two or more dots loses its last extension
// ("dir\a.b.c" becomes "dir\a.b"); "a.b" stays as it is.
void strip_last_extension(std::string& name);

// The libraries copy no files of their own installation.
bool copy_library_file();

}  // namespace kv::prog
