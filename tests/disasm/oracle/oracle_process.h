#pragma once

#include <string>

namespace kv::disasm::oracle {

// A private scratch folder, so that tests running in parallel never share files.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    [[nodiscard]] std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string read_file(const std::string& path);

// Runs a shell command; an exit status above `highest_good_status`, or none
// at all, means the oracle did not run.
void run_command(const std::string& command, int highest_good_status = 0);

} // namespace kv::disasm::oracle
