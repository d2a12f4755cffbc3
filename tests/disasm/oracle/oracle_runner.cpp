#include "oracle_runner.h"

#include "text_scan.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace kv::disasm::oracle {

namespace {

// A private scratch folder, so that tests running in parallel never share files.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = "/tmp/kvdisasm-oracle-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
        path_ = pattern;
    }
    ~ScratchFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0) throw std::runtime_error("oracle failed: " + command);
}

std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// One word per input line, so that each diagnostic names its word by line.
std::vector<OracleLine> run_llvm_mc(const std::vector<std::uint32_t>& words)
{
    const ScratchFolder scratch;
    {
        std::ofstream input(scratch.file("words.txt"));
        char line[32];
        for (const std::uint32_t w : words) {
            std::snprintf(line, sizeof line, "0x%02x 0x%02x 0x%02x 0x%02x\n", w & 0xFF, (w >> 8) & 0xFF,
                          (w >> 16) & 0xFF, w >> 24);
            input << line;
        }
    }
    run("'" + oracle_program(OracleKind::llvm_mc) +
        "' -disassemble -triple=armv7a -mattr=+virtualization,+trustzone,+hwdiv-arm,+neon,+vfp4 '" +
        scratch.file("words.txt") + "' > '" + scratch.file("out.txt") + "' 2> '" + scratch.file("err.txt") + "'");

    // "<file>:LINE:COLUMN: warning: invalid instruction encoding"
    std::map<std::size_t, OracleLine::Status> diagnosed;
    std::istringstream errors(read_file(scratch.file("err.txt")));
    for (std::string line; std::getline(errors, line);) {
        const bool invalid = line.find(": warning: invalid instruction encoding") != std::string::npos;
        const bool unpredictable = line.find(": warning: potentially undefined instruction encoding") != std::string::npos;
        if (!invalid && !unpredictable) continue;
        const auto column_colon = line.rfind(':', line.find(": warning:") - 1);
        const auto line_colon = line.rfind(':', column_colon - 1);
        const std::string number = line.substr(line_colon + 1, column_colon - line_colon - 1);
        if (!is_decimal(number)) continue;
        diagnosed[std::stoul(number) - 1] = invalid ? OracleLine::Status::invalid : OracleLine::Status::unpredictable;
    }

    std::vector<std::string> printed;
    std::istringstream output(read_file(scratch.file("out.txt")));
    for (std::string line; std::getline(output, line);) {
        line = trim(line);
        if (!line.empty() && line != ".text") printed.push_back(line);
    }

    std::vector<OracleLine> lines(words.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto found = diagnosed.find(i);
        if (found != diagnosed.end() && found->second == OracleLine::Status::invalid) continue;
        if (next >= printed.size()) throw std::runtime_error("llvm-mc printed fewer lines than expected");
        lines[i].status = found == diagnosed.end() ? OracleLine::Status::decoded : found->second;
        lines[i].text = printed[next++];
    }
    return lines;
}

std::vector<OracleLine> run_objdump(const std::vector<std::uint32_t>& words, std::uint32_t base_address)
{
    const ScratchFolder scratch;
    {
        std::ofstream input(scratch.file("words.bin"), std::ios::binary);
        for (const std::uint32_t w : words) {
            const char bytes[4] = {static_cast<char>(w), static_cast<char>(w >> 8), static_cast<char>(w >> 16),
                                   static_cast<char>(w >> 24)};
            input.write(bytes, 4);
        }
    }
    char vma[16];
    std::snprintf(vma, sizeof vma, "0x%x", base_address);
    run("'" + oracle_program(OracleKind::objdump) + "' -D -z -b binary -m arm -M reg-names-std --adjust-vma=" + vma +
        " '" + scratch.file("words.bin") + "' > '" + scratch.file("out.txt") + "'");

    std::vector<OracleLine> lines(words.size());
    // "    8000:\te3510000 \tcmp\tr1, #0"
    std::istringstream output(read_file(scratch.file("out.txt")));
    for (std::string line; std::getline(output, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string address_text = trim(line.substr(0, colon));
        const std::string rest = trim(line.substr(colon + 1));
        if (address_text.empty() || address_text.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        if (rest.size() < 9 || rest.substr(0, 8).find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        const auto address = static_cast<std::uint32_t>(std::stoul(address_text, nullptr, 16));
        const std::size_t index = (address - base_address) / 4;
        if (index >= lines.size()) continue;
        std::string body = trim(rest.substr(8));
        OracleLine& entry = lines[index];
        const auto comment = body.find_first_of("@;");
        if (comment != std::string::npos) {
            entry.comment = trim(body.substr(comment + 1));
            body = body.substr(0, comment);
        }
        entry.text = trim(body);
        const bool flagged_in_text = entry.text.find("(invalid") != std::string::npos ||
                                     entry.text.find("<overflow") != std::string::npos ||
                                     entry.text.find("<illegal") != std::string::npos;
        if (entry.comment.find("UNDEFINED") != std::string::npos || entry.text.empty() || flagged_in_text)
            entry.status = OracleLine::Status::invalid;
        else if (entry.comment.find("UNPREDICTABLE") != std::string::npos)
            entry.status = OracleLine::Status::unpredictable;
        else
            entry.status = OracleLine::Status::decoded;
    }
    return lines;
}

} // namespace

const char* oracle_name(OracleKind kind) { return kind == OracleKind::llvm_mc ? "llvm-mc" : "arm-none-eabi-objdump"; }

std::string oracle_program(OracleKind kind) { return kind == OracleKind::llvm_mc ? KV_LLVM_MC : KV_ARM_OBJDUMP; }

std::vector<OracleLine> run_oracle(OracleKind kind, const std::vector<std::uint32_t>& words,
                                   std::uint32_t base_address)
{
    return kind == OracleKind::llvm_mc ? run_llvm_mc(words) : run_objdump(words, base_address);
}

} // namespace kv::disasm::oracle
