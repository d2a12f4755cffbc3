#include "oracle_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace kv::disasm::thumb_testing {

namespace {

constexpr ThumbEncoding filler{0xBF00, 0}; // NOP
constexpr int fillers_after_if_then = 4;   // an IT block holds at most four instructions

// A private scratch folder, so that tests running in parallel never share files.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = "/tmp/kvdisasm-thumb-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
        path_ = pattern;
    }
    ~ScratchFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    [[nodiscard]] std::string file(const std::string& name) const { return path_ + "/" + name; }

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

// llvm-mc ends with status 1 when it met an invalid encoding, which the
// sweeps are full of; anything higher means it did not run.
void run(const std::string& command, int highest_good_status = 0)
{
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > highest_good_status)
        throw std::runtime_error("oracle failed: " + command);
}

std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The stream the oracle reads: every encoding, and fillers after each IT.
// `index` maps a stream position to the encoding, -1 for a filler.
struct Stream {
    std::vector<ThumbEncoding> encodings;
    std::vector<long> index;
};

Stream stream_of(const std::vector<ThumbEncoding>& encodings)
{
    Stream stream;
    for (std::size_t i = 0; i < encodings.size(); ++i) {
        stream.encodings.push_back(encodings[i]);
        stream.index.push_back(static_cast<long>(i));
        if (!encodings[i].is_if_then()) continue;
        for (int f = 0; f < fillers_after_if_then; ++f) {
            stream.encodings.push_back(filler);
            stream.index.push_back(-1);
        }
    }
    return stream;
}

void append_bytes(std::string& text, std::uint16_t halfword)
{
    char bytes[16];
    std::snprintf(bytes, sizeof bytes, "0x%02x 0x%02x", halfword & 0xFFu, halfword >> 8);
    text += bytes;
}

// Each instruction is one bracketed block on its own line, so that llvm-mc
// decodes it alone and names it by line in its diagnostics.
std::vector<OracleLine> run_llvm_mc(const std::vector<ThumbEncoding>& encodings, std::uint32_t base_address)
{
    const Stream stream = stream_of(encodings);
    const ScratchFolder scratch;
    {
        std::string input;
        for (const ThumbEncoding& e : stream.encodings) {
            input += '[';
            append_bytes(input, e.hw1);
            if (e.wide()) {
                input += ' ';
                append_bytes(input, e.hw2);
            }
            input += "]\n";
        }
        std::ofstream(scratch.file("input.txt")) << input;
    }
    run("'" + oracle_program(OracleKind::llvm_mc) + "' -disassemble -triple=thumbv7em '" + scratch.file("input.txt") +
            "' > '" + scratch.file("out.txt") + "' 2> '" + scratch.file("err.txt") + "'",
        1);

    // "input.txt:12:2: warning: invalid instruction encoding" names the block by its line.
    std::map<std::size_t, OracleLine::Status> diagnosed;
    std::istringstream errors(read_file(scratch.file("err.txt")));
    for (std::string line; std::getline(errors, line);) {
        if (line.find(": error:") != std::string::npos) throw std::runtime_error("llvm-mc: " + line);
        const bool invalid = line.ends_with(": warning: invalid instruction encoding");
        const bool unpredictable = line.ends_with(": warning: potentially undefined instruction encoding");
        if (!invalid && !unpredictable) continue;
        const auto number = line.find(".txt:");
        if (number == std::string::npos) continue;
        diagnosed[std::stoul(line.substr(number + 5)) - 1] =
            invalid ? OracleLine::Status::invalid : OracleLine::Status::unpredictable;
    }

    std::vector<std::string> printed;
    std::istringstream output(read_file(scratch.file("out.txt")));
    for (std::string line; std::getline(output, line);) {
        line = trim(line);
        const auto comment = line.find('@');
        if (comment != std::string::npos) line = trim(line.substr(0, comment));
        if (!line.empty() && line != ".text") printed.push_back(line);
    }

    std::vector<OracleLine> lines(encodings.size());
    std::size_t next = 0;
    std::uint32_t address = base_address;
    for (std::size_t s = 0; s < stream.encodings.size(); ++s) {
        const long i = stream.index[s];
        if (i >= 0) lines[static_cast<std::size_t>(i)].address = address;
        address += stream.encodings[s].length();
        const auto found = diagnosed.find(s);
        const OracleLine::Status status = found == diagnosed.end() ? OracleLine::Status::decoded : found->second;
        if (status == OracleLine::Status::invalid) continue;
        if (next >= printed.size()) throw std::runtime_error("llvm-mc printed fewer lines than it decoded");
        const std::string& text = printed[next++];
        if (i < 0) continue;
        lines[static_cast<std::size_t>(i)].status = status;
        lines[static_cast<std::size_t>(i)].text = text;
    }
    if (next != printed.size()) throw std::runtime_error("llvm-mc printed more lines than it decoded");
    return lines;
}

std::vector<OracleLine> run_objdump(const std::vector<ThumbEncoding>& encodings, std::uint32_t base_address)
{
    const Stream stream = stream_of(encodings);
    const ScratchFolder scratch;
    std::map<std::uint32_t, long> by_address;
    {
        std::string bytes;
        std::uint32_t address = base_address;
        for (std::size_t s = 0; s < stream.encodings.size(); ++s) {
            const ThumbEncoding& e = stream.encodings[s];
            by_address[address] = stream.index[s];
            for (const std::uint16_t h : {e.hw1, e.hw2}) {
                bytes += static_cast<char>(h & 0xFFu);
                bytes += static_cast<char>(h >> 8);
                if (!e.wide()) break;
            }
            address += e.length();
        }
        std::ofstream(scratch.file("code.bin"), std::ios::binary) << bytes;
    }
    char vma[16];
    std::snprintf(vma, sizeof vma, "0x%x", base_address);
    run("'" + oracle_program(OracleKind::objdump) +
        "' -D -b binary -m armv7e-m -M force-thumb,reg-names-std --adjust-vma=" + vma + " '" +
        scratch.file("code.bin") + "' > '" + scratch.file("out.txt") + "'");

    std::vector<OracleLine> lines(encodings.size());
    std::vector<bool> seen(encodings.size(), false);
    std::istringstream output(read_file(scratch.file("out.txt")));
    for (std::string line; std::getline(output, line);) {
        // "  100a:\tf000 0000 \tand.w\tr0, r0, #0": address, halfwords, text.
        const auto colon = line.find(":\t");
        const std::string head = trim(line.substr(0, colon == std::string::npos ? 0 : colon));
        if (head.empty() || head.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        const auto tab = line.find('\t', colon + 2);
        const auto address = static_cast<std::uint32_t>(std::stoul(head, nullptr, 16));
        const auto found = by_address.find(address);
        if (found == by_address.end()) throw std::runtime_error("objdump lost step at " + head);
        if (found->second < 0) continue;
        const auto i = static_cast<std::size_t>(found->second);
        std::string body = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        std::string comment;
        const auto mark = body.find_first_of("@;");
        if (mark != std::string::npos) {
            comment = body.substr(mark);
            body = body.substr(0, mark);
        }
        OracleLine& entry = lines[i];
        entry.address = address;
        entry.text = trim(body);
        seen[i] = true;
        if (comment.find("UNDEFINED") != std::string::npos || entry.text.empty())
            entry.status = OracleLine::Status::invalid;
        else if (comment.find("UNPREDICTABLE") != std::string::npos)
            entry.status = OracleLine::Status::unpredictable;
        else
            entry.status = OracleLine::Status::decoded;
    }
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (!seen[i]) throw std::runtime_error("objdump printed no line for an encoding");
    return lines;
}

} // namespace

const char* oracle_name(OracleKind kind) { return kind == OracleKind::llvm_mc ? "llvm-mc" : "arm-none-eabi-objdump"; }

std::string oracle_program(OracleKind kind)
{
    return kind == OracleKind::llvm_mc ? KV_THUMB_LLVM_MC : KV_THUMB_OBJDUMP;
}

std::vector<OracleLine> run_oracle(OracleKind kind, const std::vector<ThumbEncoding>& encodings,
                                   std::uint32_t base_address)
{
    return kind == OracleKind::llvm_mc ? run_llvm_mc(encodings, base_address) : run_objdump(encodings, base_address);
}

} // namespace kv::disasm::thumb_testing
