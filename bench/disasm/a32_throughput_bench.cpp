// A32 decoding throughput against llvm-mc on the same words.
//
//   kvdisasm_bench [word count]
//
// Our decoder runs in process over a flat memory image; llvm-mc runs once
// over the same words as a text file, so its figure includes its start-up
// and input parsing, as a listing through it would.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kv/disasm/disasm_environment.h"
#include "kv/disasm/disassembler.h"
#include "kv/disasm/internal/hex_text.h"

namespace {

using kv::disasm::arm_arch_type;

constexpr std::size_t default_word_count = 200000;
// Word i of the sample sits at base_address + 4 * i, so the third word is at 0x8008. The decoding
// loop starts here, and the image subtracts the same value again to get an index.
constexpr std::uint32_t base_address = 0x8000;

// Target memory as one flat little-endian image of words.
class FlatImage final : public kv::disasm::DisasmEnvironment {
public:
    // Keeps a reference to the words and copies nothing, so the vector must outlive the image.
    explicit FlatImage(const std::vector<std::uint32_t>& words) : words_(words) {}
    bool arm_is_arm_instruction_state() override { return true; }
    arm_arch_type arm_get_arch() override { return arm_arch_type::ARMv7; }
    bool arm_is_aarch64_state() override { return false; }
    std::uint16_t cached_read_word(std::uint32_t address) override
    {
        // Halfwords come out of the aligned word around them: 0x8006 reads the word at 0x8004 and
        // returns its upper half, 0x8004 returns the lower half.
        const std::uint32_t word = cached_read_long(address & ~3u);
        return static_cast<std::uint16_t>((address & 2u) ? word >> 16 : word);
    }
    std::uint32_t cached_read_long(std::uint32_t address) override
    {
        // The subtraction is unsigned, so an address below the base wraps to a huge index: 0x7FFC
        // gives 0x3FFFFFFF. The bound check then turns it into 0, just as it does for a read past
        // the last word.
        const std::size_t index = (address - base_address) / 4;
        return index < words_.size() ? words_[index] : 0;
    }
    void write_status_line(std::string_view) override {}
    bool find_counter(std::uint32_t) override { return false; }
    bool find_breakpoint(std::uint32_t) override { return false; }
    int get_current_core() override { return 1; }
    std::uint8_t breakpoint_counts(int) override { return 0; }
    std::string get_symbol_name_at_address(std::uint32_t address) override
    {
        return kv::disasm::hex_long(address).str();
    }

private:
    const std::vector<std::uint32_t>& words_;
};

// Conditional words of every class, most of them AL, from a fixed seed.
std::vector<std::uint32_t> sample_words(std::size_t count)
{
    // The standard fixes the output of mt19937 for a given seed, so a given count yields the same
    // words on each run.
    std::mt19937 random(0xBE4C4u);
    std::vector<std::uint32_t> words(count);
    for (std::uint32_t& word : words) {
        word = static_cast<std::uint32_t>(random());
        // Condition 0xF always becomes AL, and so do three in four of the others, which makes
        // about 78 % of the words AL. The second draw is skipped when the first test holds, so
        // reordering the two tests would change the whole sequence.
        if ((word >> 28) == 0xF || random() % 4 != 0) word = (word & 0x0FFFFFFFu) | 0xE0000000u;
    }
    return words;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double our_seconds(const std::vector<std::uint32_t>& words, std::size_t& text_bytes)
{
    FlatImage image(words);
    // The decoder reaches memory through this global pointer, so it is set before the first decode
    // and cleared again before the local image goes away.
    kv::disasm::set_disasm_environment(&image);
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t address = base_address;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The call itself moves address on past the instruction, so the loop only counts.
        kv::disasm::disassemble_instruction(address);
        text_bytes += kv::disasm::disassembly_line().size();
    }
    const double elapsed = seconds_since(start);
    kv::disasm::set_disasm_environment(nullptr);
    return elapsed;
}

double llvm_mc_seconds(const std::vector<std::uint32_t>& words)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/kvdisasm-bench-XXXXXX";
    if (!mkdtemp(folder)) return -1;
    const std::string input = std::string(folder) + "/words.txt";
    {
        // The inner block closes the stream, which flushes the file before llvm-mc opens it.
        std::ofstream out(input);
        char line[32];
        for (const std::uint32_t w : words) {
            // Bytes go out lowest first, as they lie in memory: 0xE1A00001 becomes "0x01 0x00 0xa0
            // 0xe1".
            std::snprintf(line, sizeof line, "0x%02x 0x%02x 0x%02x 0x%02x\n", w & 0xFF, (w >> 8) & 0xFF,
                          (w >> 16) & 0xFF, w >> 24);
            out << line;
        }
    }
    const std::string command = std::string("'") + KV_LLVM_MC +
                                "' -disassemble -triple=armv7a -mattr=+virtualization,+trustzone,+hwdiv-arm,+neon,+vfp4 '" +
                                input + "' > /dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double elapsed = seconds_since(start);
    // Removal comes after the time is taken and before the status is looked at, so it adds nothing
    // to the figure and also happens after a failed run.
    std::system((std::string("rm -rf '") + folder + "'").c_str());
    return status == 0 ? elapsed : -1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : default_word_count;
    const std::vector<std::uint32_t> words = sample_words(count);

    std::size_t text_bytes = 0;
    const double ours = our_seconds(words, text_bytes);
    std::printf("words                 %zu\n", words.size());
    std::printf("kvdisasm A32          %.0f instructions/s (%.3f s, %zu text bytes)\n", count / ours, ours, text_bytes);

    // Without llvm-mc our own figure still stands and the exit code is 0; an llvm-mc that is there
    // but fails gives 1.
    if (std::string(KV_LLVM_MC).empty()) {
        std::printf("llvm-mc               not installed\n");
        return 0;
    }
    const double theirs = llvm_mc_seconds(words);
    if (theirs < 0) {
        std::printf("llvm-mc               failed to run\n");
        return 1;
    }
    std::printf("llvm-mc               %.0f instructions/s (%.3f s, whole process)\n", count / theirs, theirs);
    // Both sides handle the same number of words, so the ratio of times equals the ratio of rates:
    // 2.0 s against 0.1 s prints 20.0.
    std::printf("ratio kvdisasm/llvm-mc %.1f\n", theirs / ours);
    return 0;
}
