// Where outside libraries may be loaded from: folders and files that nobody
// but root and this user can change.
#pragma once

#include <optional>
#include <string>

namespace kv {

// The folder resolved once (realpath) when it and every folder above it
// belong to root or this user and neither group nor others may write to
// them (a folder above with the sticky bit, like the temporary folder, only
// lets owners rename its entries and is accepted). Otherwise nothing, and
// `why` names the folder that failed and how.
std::optional<std::string> resolve_trusted_folder(const std::string& folder, std::string& why);

// True when the path is a regular file itself (not a link) that belongs to
// root or this user and that neither group nor others may write to; false
// with the reason in `why` otherwise, also when it does not exist.
bool trusted_file(const std::string& path, std::string& why);

}  // namespace kv
