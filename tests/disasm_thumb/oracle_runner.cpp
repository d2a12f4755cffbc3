/*
 * Runs a list of Thumb encodings through llvm-mc or objdump and returns one line per encoding, in
 * input order. Both paths first build a padded stream, in which an IT instruction cannot affect
 * the encodings listed after it, and then use the stream's index to drop the filler lines. llvm-mc
 * output is matched by position and objdump output by address.
 */
#include "oracle_runner.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "oracle/llvm_mc_runner.h"
#include "oracle/objdump_runner.h"

namespace kv::disasm::thumb_testing {

namespace {

constexpr ThumbEncoding filler{0xBF00, 0};  // NOP
constexpr int fillers_after_if_then = 4;    // an IT block holds at most four instructions

// The stream the oracle reads: every encoding, and fillers after each IT.
// `index` maps a stream position to the encoding, -1 for a filler.
struct Stream {
  std::vector<ThumbEncoding> encodings;
  std::vector<long> index;
};

// An IT followed by one other encoding gives six stream entries with index 0, -1, -1, -1, -1, 1.
// Without the fillers the second encoding would be decoded as part of the IT block. Both vectors
// must grow together, since callers read them at the same position.
Stream stream_of(const std::vector<ThumbEncoding>& encodings) {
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

void append_bytes(std::string& text, std::uint16_t halfword) {
  char bytes[16];
  // Low byte first, as in little-endian memory: 0xBF00 becomes "0x00 0xbf".
  std::snprintf(bytes, sizeof bytes, "0x%02x 0x%02x", halfword & 0xFFu, halfword >> 8);
  text += bytes;
}

// Each instruction is one bracketed block, so that llvm-mc decodes it alone.
std::vector<OracleLine> run_llvm_mc(const std::vector<ThumbEncoding>& encodings, std::uint32_t base_address) {
  const Stream stream = stream_of(encodings);
  std::vector<std::string> blocks;
  for (const ThumbEncoding& e : stream.encodings) {
    std::string& block = blocks.emplace_back("[");
    append_bytes(block, e.hw1);
    if (e.wide()) {
      block += ' ';
      append_bytes(block, e.hw2);
    }
    block += ']';
  }
  const std::vector<OracleLine> printed = oracle::run_llvm_mc("-triple=thumbv7em", blocks);

  std::vector<OracleLine> lines(encodings.size());
  // The blocks carry no addresses, so they are worked out here from the encoding lengths. Fillers
  // are not copied to the result but still advance the address, which keeps it equal to the one
  // objdump would list.
  std::uint32_t address = base_address;
  for (std::size_t s = 0; s < stream.encodings.size(); ++s) {
    const long i = stream.index[s];
    if (i >= 0) {
      lines[static_cast<std::size_t>(i)] = printed[s];
      lines[static_cast<std::size_t>(i)].address = address;
    }
    address += stream.encodings[s].length();
  }
  return lines;
}

std::vector<OracleLine> run_objdump(const std::vector<ThumbEncoding>& encodings, std::uint32_t base_address) {
  const Stream stream = stream_of(encodings);
  std::map<std::uint32_t, long> by_address;
  std::string code;
  std::uint32_t address = base_address;
  for (std::size_t s = 0; s < stream.encodings.size(); ++s) {
    const ThumbEncoding& e = stream.encodings[s];
    by_address[address] = stream.index[s];
    for (const std::uint16_t h : {e.hw1, e.hw2}) {
      code += static_cast<char>(h & 0xFFu);
      code += static_cast<char>(h >> 8);
      // A narrow encoding has only hw1, so the loop stops before writing hw2.
      if (!e.wide()) break;
    }
    address += e.length();
  }

  std::vector<OracleLine> lines(encodings.size());
  std::vector<bool> seen(encodings.size(), false);
  for (OracleLine& listed :
       oracle::run_objdump("-D -b binary -m armv7e-m -M force-thumb,reg-names-std", code, base_address)) {
    const auto found = by_address.find(listed.address);
    // A listed address where no encoding starts means objdump divided the bytes differently, for
    // example by showing a wide encoding as two halfwords, the second at address + 2. Later lines
    // could then not be trusted to match.
    if (found == by_address.end()) {
      char where[16];
      std::snprintf(where, sizeof where, "%x", listed.address);
      throw std::runtime_error(std::string("objdump lost step at ") + where);
    }
    if (found->second < 0) continue;
    const auto i = static_cast<std::size_t>(found->second);
    lines[i] = std::move(listed);
    seen[i] = true;
  }
  // Catches the opposite case, where objdump joins an encoding to the one before it and never
  // lists its address. Without seen, that entry would be returned as a default line.
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (!seen[i]) throw std::runtime_error("objdump printed no line for an encoding");
  return lines;
}

}  // namespace

std::vector<OracleLine> run_oracle(OracleKind kind, const std::vector<ThumbEncoding>& encodings,
                                   std::uint32_t base_address) {
  return kind == OracleKind::llvm_mc ? run_llvm_mc(encodings, base_address)
                                     : run_objdump(encodings, base_address);
}

}  // namespace kv::disasm::thumb_testing
