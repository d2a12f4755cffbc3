// Files that a description file names (algorithm files, libraries, the
// communication interface) are looked for beside it, and only there: a name
// is relative, has no ".." component, and the file it reaches, links
// resolved, lies inside the folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::session {

// The resolved path of the existing file `name` (trimmed) inside `folder`;
// nothing when the name is empty, absolute, climbs with "..", reaches out
// of the folder through a link, or names no regular file.
std::optional<std::string> file_inside_folder(std::string_view folder, std::string_view name);

}  // namespace kv::session
