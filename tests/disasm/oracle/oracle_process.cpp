#include "oracle_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kv::disasm::oracle {

ScratchFolder::ScratchFolder()
{
    std::string pattern = "/tmp/kvdisasm-oracle-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void run_command(const std::string& command, int highest_good_status)
{
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > highest_good_status)
        throw std::runtime_error("oracle failed: " + command);
}

} // namespace kv::disasm::oracle
