/*
 * Drives the Cortex-M memory routines, single accesses as well as block reads and writes, through
 * an emulated debug link and checks both the data moved and the traffic that moved it. connect()
 * builds a new chain of bus, target, sink and active scope, brings the link up and empties the
 * access record. After that a test places bytes or fault ranges straight in the memory, calls a CM
 * routine and compares memory, buffers, flags, the error flag, bus accesses and probe block
 * commands. The parameterised tests run over four links, so the same result must come out whether
 * words go through the queue or through probe block commands. Tests of command bytes and argument
 * checks put a recording sink in place of the emulated target.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../duv/arm/src/cortex_m/cm_state.h"
#include "arm_fixture.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"
#include "kv/trace_log.h"

using namespace kv::arm;
using namespace kv::transport;

namespace kv::testing {
namespace {

using kvemu::arm::EmulatedTarget;
using kvemu::arm::EmulatedTargetConfig;
using kvemu::arm::SparseMemory;

constexpr std::uint32_t kRam = 0x20000000;
// Fills buffers before a call, so bytes past the requested count show an overrun. In a flags
// buffer it is nonzero on purpose: a routine that left the flags alone would not pass for one that
// cleared them.
constexpr std::uint8_t kCanary = 0x5A;

// The memory behind the AP, keeping every bus access.
class RecordingBus : public kvemu::arm::DebugBus {
 public:
  // The size is in bytes. The defaulted comparison lets a whole sequence of accesses be checked
  // against an expected list, order included.
  struct Access {
    bool write;
    std::uint32_t address;
    unsigned size;
    bool operator==(const Access&) const = default;
  };
  // The access is recorded before the memory answers, so an access that faults is in the list too.
  // Tests that forbid touching an address depend on this.
  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override {
    accesses.push_back({false, address, size});
    return memory.read(address, size, value);
  }
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override {
    accesses.push_back({true, address, size});
    return memory.write(address, size, value);
  }
  // Keeps the order of the accesses. Tests compare one direction at a time, because a write at an
  // odd address may also need reads to keep its neighbours.
  std::vector<Access> of_kind(bool writes) const {
    std::vector<Access> found;
    std::copy_if(accesses.begin(), accesses.end(), std::back_inserter(found),
                 [&](const Access& a) { return a.write == writes; });
    return found;
  }
  // Goes straight to the memory, not through write(), so test set-up leaves no entry in the access
  // list.
  void fill(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      memory.set_byte(address + static_cast<std::uint32_t>(i), bytes[i]);
  }
  // Looks past the AP and the record as well, so checking the outcome neither adds accesses nor
  // depends on the read routines under test.
  std::vector<std::uint8_t> bytes(std::uint32_t address, std::uint32_t count) const {
    std::vector<std::uint8_t> out;
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(memory.byte(address + i));
    return out;
  }

  SparseMemory memory;
  std::vector<Access> accesses;
};

// Values wrap at 256: pattern(16, 0x10, 0x11) runs 0x10, 0x21 and so on up to 0xFF, 0x0F. An odd
// step gives 256 different values before the first repeat, so a byte that lands in the wrong place
// of a short block shows.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t first, std::uint8_t step) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(first + step * i);
  return out;
}

// Expected value of an n-byte read at offset `at`: bytes 0x65, 0x76 give 0x7665. n may be at most
// 8, and at + n must stay inside the vector, as neither is checked.
std::uint64_t little_endian(const std::vector<std::uint8_t>& bytes, std::size_t at, unsigned n) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i) v |= std::uint64_t{bytes[at + i]} << (8 * i);
  return v;
}

// The core type tells the routines where to split a block, while increment_block tells the
// emulated AP where its address wraps. They are separate so that a test can make them disagree and
// see which one the routines follow.
struct Target {
  arm_core_type core = cortex_M0plus;
  std::uint32_t increment_block = 0x400;
  LinkSettings link{};
};

class CmMemoryTest : public ArmTest {
 protected:
  // A powered SWD or JTAG link to a fresh target, with the CSW as a debug
  // enable leaves it: 32-bit, no auto-increment.
  void connect(bool swd, Target t = {}) {
    // The scope refers to the old sink, and the old sink to the old target, so the scope has to
    // end before either is replaced. This lets a test connect again for each of its cases.
    use_.reset();
    restart_units();
    bus_ = std::make_shared<RecordingBus>();
    // The count indexes the transfer list of the target being replaced; the new target starts a
    // list of its own.
    blocks_forgotten_ = 0;
    EmulatedTargetConfig config;
    config.bus = bus_;
    config.mem_ap.increment_block = t.increment_block;
    target_ = std::make_unique<EmulatedTarget>(config);
    sink_ = std::make_unique<EmulatorSink>(*target_, t.link);
    use_ = std::make_unique<ScopedShiftPacketSink>(*sink_);
    swd ? use_swd() : use_jtag();
    current_core_settings().core_type = t.core;
    // The core type is held in two places, the core settings and the Cortex-M state. Both get the
    // same value so that the routines see one core whichever they consult.
    cm_detail::set_cm_cpuid_core_type(t.core);
    send_shift_pattern_table();
    ASSERT_TRUE(request_debug_power_up());
    // Queued work has to reach the target before the record is cleared. Otherwise the CSW set-up
    // would still be waiting in the queue and would run in the middle of the access under test.
    set_ap_csw_access_size(4, false);
    flush_queue(kDecodeAll);
    bus_->accesses.clear();
  }

  // A probe that turns every block write down without touching the target.
  void refuse_probe_block_writes() {
    // The old answer function is copied and captured by value because the next statement
    // overwrites it. Anything that is not a block write (7, 0x19) still goes to it, so reads,
    // shifts and status checks keep working.
    auto emulated = sink_->answer;
    sink_->answer = [emulated](const std::vector<std::uint8_t>& command, std::span<std::uint8_t> reply) {
      if (command.size() < 2 || command[0] != 7 || command[1] != 0x19) {
        emulated(command, reply);
        return;
      }
      // The assertion returns from the lambda, not from the test. A first reply byte of 1 means
      // refused; ProbeBlockWriteCommandAndReply checks the same two bytes at the command level.
      ASSERT_EQ(reply.size(), 2u);
      reply[0] = 0x01;
      reply[1] = 0x00;
    };
  }

  // For a read the length can exceed the bytes delivered, since the probe replies with four bytes
  // per element: 0x200 bytes read as halfwords show up here as 0x400.
  struct Block {
    bool write;
    std::uint32_t address;
    std::size_t length;
    bool operator==(const Block&) const = default;
  };
  // The probe's block commands since the last forget: data bytes of a write, reply length of a read.
  std::vector<Block> probe_blocks() const {
    std::vector<Block> out;
    const auto& all = target_->block_commands().transfers();
    for (std::size_t i = blocks_forgotten_; i < all.size(); ++i)
      out.push_back({all[i].write, all[i].address, all[i].length});
    return out;
  }
  // Moves the starting index and leaves the target's list whole, so a test can check the commands
  // of a write and of the following read separately.
  void forget_probe_blocks() { blocks_forgotten_ = target_->block_commands().transfers().size(); }
  std::size_t blocks_forgotten_ = 0;

  // The order of these four matters at teardown. Members are destroyed last to first, so the scope
  // ends before the sink it names, and the sink goes before the target it drives. The bus is
  // shared because the target's configuration holds it as well.
  std::shared_ptr<RecordingBus> bus_;
  std::unique_ptr<EmulatedTarget> target_;
  std::unique_ptr<EmulatorSink> sink_;
  std::unique_ptr<ScopedShiftPacketSink> use_;
};

constexpr LinkSettings kUsbProbe{TransportKind::usb_probe, usbtethra_type_type::Usbtethra_WD};
// The open-source probe firmware takes no block commands: JTAG blocks go through the queue.
constexpr LinkSettings kOpenFirmwareProbe{TransportKind::usb_probe, usbtethra_type_type::Usbtethra_PIRREL};
// A network probe: shift packets go bit-reversed, block commands plain.
constexpr LinkSettings kNetworkProbe{TransportKind::programmer, usbtethra_type_type::Usbtethra_WD};

struct Link {
  const char* name;
  bool swd;
  LinkSettings settings;
};

// GoogleTest finds this by argument-dependent lookup and prints the link's name in failure
// messages in place of the raw bytes of the struct.
void PrintTo(const Link& link, std::ostream* os) { *os << link.name; }

class CmMemoryOverLink : public CmMemoryTest, public ::testing::WithParamInterface<Link> {
 protected:
  // Hides the base version and replaces whatever link the Target carries with the link of the
  // current parameter. Core type and increment block pass through unchanged.
  void connect(Target t = {}) {
    t.link = GetParam().settings;
    CmMemoryTest::connect(GetParam().swd, t);
  }
  // Holds for the four links listed below, where the driver alone tells the open firmware apart.
  // The full rule also looks at the transport and the daisy chain, as the test of
  // CM_use_probe_block_commands shows.
  bool probe_blocks_in_use() const {
    return !GetParam().swd && GetParam().settings.driver != kOpenFirmwareProbe.driver;
  }
};

INSTANTIATE_TEST_SUITE_P(Links, CmMemoryOverLink,
                         ::testing::Values(Link{"Swd", true, kUsbProbe},
                                           Link{"JtagQueue", false, kOpenFirmwareProbe},
                                           Link{"JtagProbeBlocks", false, kUsbProbe},
                                           Link{"JtagNetworkProbeBlocks", false, kNetworkProbe}),
                         [](const ::testing::TestParamInfo<Link>& info) {
                           // The name becomes the suffix of the test name, so it has to be unique
                           // and made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// Offsets 0 to 3 cover the aligned access and the three that have to be put together from smaller
// parts. At offset 1 the 16-bit read takes 0x65 and 0x76 and must give 0x7665. The widest case,
// eight bytes at offset 3, ends at index 14 and so stays inside the 16 bytes filled.
TEST_P(CmMemoryOverLink, SingleReadsAtEveryAlignmentGiveTheBytesThere) {
  connect();
  const std::vector<std::uint8_t> memory = pattern(16, 0x10, 0x11);
  bus_->fill(kRam, memory);
  const std::uint32_t csw = current_core_settings().cached_csw;
  for (std::uint32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE("offset " + std::to_string(k));
    const std::uint32_t at = kRam + 4 + k;
    EXPECT_EQ(CM_read_data_byte(at), memory[4 + k]);
    EXPECT_EQ(CM_read_data_word(at), little_endian(memory, 4 + k, 2));
    // A 16-bit read made of two parts must leave the joined value in dap_read_value(), not just
    // the last part it fetched.
    EXPECT_EQ(dap_read_value(), little_endian(memory, 4 + k, 2));
    EXPECT_EQ(CM_read_data_long(at), little_endian(memory, 4 + k, 4));
    EXPECT_EQ(CM_read_data_doublelong(at), little_endian(memory, 4 + k, 8));
    EXPECT_FALSE(memory_error_flag());
    // A misaligned read changes the access size for its parts and has to put it back. The flush
    // sends what is still queued, so the driver's cached CSW and the CSW inside the emulated AP
    // can both be compared.
    flush_queue(kDecodeAll);
    EXPECT_EQ(current_core_settings().cached_csw, csw);
    // The mask takes the Size field in bits 0 to 2 and AddrInc in bits 4 and 5. The value 2 means
    // 32-bit accesses without auto-increment, the state connect() set up.
    EXPECT_EQ(target_->mem_ap().csw() & 0x37u, 0x02u);
  }
}

TEST_P(CmMemoryOverLink, SingleWritesAtEveryAlignmentKeepTheNeighbours) {
  connect();
  const std::vector<std::uint8_t> before = pattern(16, 0x10, 0x11);
  const std::uint64_t value = 0xA1B2C3D4E5F60718;
  for (unsigned size : {1u, 2u, 4u, 8u}) {
    for (std::uint32_t k = 0; k < 4; ++k) {
      SCOPED_TRACE("size " + std::to_string(size) + " offset " + std::to_string(k));
      // Filled again for each case, so that bytes left by an earlier write cannot hide a write
      // that went missing.
      bus_->fill(kRam, before);
      const std::uint32_t at = kRam + 4 + k;
      if (size == 1) CM_write_data_byte(at, static_cast<std::uint8_t>(value));
      if (size == 2) CM_write_data_word(at, static_cast<std::uint16_t>(value));
      if (size == 4) CM_write_data_long(at, static_cast<std::uint32_t>(value));
      if (size == 8) CM_write_data_doublelong(at, value);
      std::vector<std::uint8_t> expected = before;
      // Lowest byte first: a 32-bit write at offset 1 must leave 0x18, 0x07, 0xF6, 0xE5 at indexes
      // 5 to 8. The comparison covers all 16 bytes, so a neighbour changed by a widened access
      // fails it too.
      for (unsigned i = 0; i < size; ++i) expected[4 + k + i] = static_cast<std::uint8_t>(value >> (8 * i));
      EXPECT_EQ(bus_->bytes(kRam, 16), expected);
      EXPECT_FALSE(memory_error_flag());
      if (size == 8) {
        EXPECT_EQ(CM_read_data_doublelong(at), value);
      }
    }
  }
}

// A misaligned or 64-bit access runs as several transfers, and a good last part must not hide an
// earlier failure. The 32-bit read at kHole + 0xFE fails in its first half while its second half,
// at kHole + 0x100, reads well. The last case lies wholly behind the hole and checks that
// misalignment alone raises no error.
TEST_P(CmMemoryOverLink, AccessMadeOfSeveralPartsFailsWhenAnyPartFaults) {
  constexpr std::uint32_t kHole = 0x40000000;  // readable again from kHole + 0x100
  // The lambdas capture nothing, which lets them convert to plain function pointers. They can
  // still use kHole because it is a constant expression.
  struct Case {
    const char* what;
    void (*access)();
    bool fails;
  };
  const Case cases[] = {
      {"32-bit read, second word in the hole", [] { CM_read_data_long(kHole - 2); }, true},
      {"32-bit read, first word in the hole", [] { CM_read_data_long(kHole + 0xFE); }, true},
      {"16-bit read, first halfword in the hole", [] { CM_read_data_word(kHole + 0xFF); }, true},
      {"64-bit read, high word in the hole", [] { CM_read_data_doublelong(kHole - 4); }, true},
      {"32-bit write, first word in the hole", [] { CM_write_data_long(kHole + 0xFE, 1); }, true},
      {"16-bit write, first halfword in the hole", [] { CM_write_data_word(kHole + 0xFF, 1); }, true},
      {"64-bit write, low word in the hole", [] { CM_write_data_doublelong(kHole + 0xFC, 1); }, true},
      {"64-bit write, high word in the hole", [] { CM_write_data_doublelong(kHole - 8 + 2, 1); }, true},
      {"misaligned read after the hole", [] { CM_read_data_long(kHole + 0x101); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new target for each case keeps a sticky error or a fault range from reaching the next one.
    connect();
    bus_->memory.add_fault_range(kHole, kHole + 0xFF);
    c.access();
    EXPECT_EQ(memory_error_flag(), c.fails);
    // The link must be usable straight after a failure: the next read gives the untouched memory's
    // zero and takes the error flag down again.
    EXPECT_EQ(CM_read_data_long(kRam), 0u);
    EXPECT_FALSE(memory_error_flag());
  }
}

// Small pieces lead up to a word boundary, whole words follow, and the rest goes in small pieces
// again. In the first case one byte, a halfword and a word cover offsets 1 to 7, leaving three
// bytes from offset 8. These go as a byte at 8 and a halfword at 9. As 9 is odd, that halfword
// appears as two halfword writes at 8 and 10, which put back what bytes 8 and 11 held.
TEST_P(CmMemoryOverLink, BlockWritesSplitIntoBytesHalfwordsAndWords) {
  using A = RecordingBus::Access;
  struct Case {
    const char* what;
    std::uint32_t address;
    std::uint32_t count;
    std::vector<A> writes;
  };
  const Case cases[] = {
      {"10 bytes from an address one past a word",
       kRam + 1,
       10,
       {{true, kRam + 1, 1},
        {true, kRam + 2, 2},
        {true, kRam + 4, 4},
        {true, kRam + 8, 1},
        {true, kRam + 8, 2},
        {true, kRam + 10, 2}}},
      {"3 bytes go one by one", kRam + 5, 3, {{true, kRam + 5, 1}, {true, kRam + 6, 1}, {true, kRam + 7, 1}}},
      {"7 bytes from a halfword",
       kRam + 2,
       7,
       {{true, kRam + 2, 2}, {true, kRam + 4, 4}, {true, kRam + 8, 1}}},
      {"6 bytes three before a word",
       kRam + 3,
       6,
       {{true, kRam + 3, 1}, {true, kRam + 4, 4}, {true, kRam + 8, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connect();
    const std::vector<std::uint8_t> before(16, 0xEE);
    bus_->fill(kRam, before);
    bus_->accesses.clear();
    const std::vector<std::uint8_t> data = pattern(c.count, 0x41, 1);
    CM_put_data_byte_block(c.address, c.count, data.data());
    // The same list must come out on all four links, so words sent by a probe block command have
    // to arrive on the bus just as queued ones do.
    EXPECT_EQ(bus_->of_kind(true), c.writes);
    std::vector<std::uint8_t> expected = before;
    std::copy(data.begin(), data.end(), expected.begin() + (c.address - kRam));
    EXPECT_EQ(bus_->bytes(kRam, 16), expected);
    EXPECT_FALSE(memory_error_flag());
  }
}

TEST_P(CmMemoryOverLink, BlockReadReadsHeadAsHalfwordThenWholeWordsAndNothingPastTheEnd) {
  connect();
  bus_->fill(kRam - 2, pattern(8, 0x61, 1));
  // Whatever follows the block must not be touched: it may fault or be a FIFO.
  bus_->memory.add_fault_range(kRam + 4, kRam + 0xFFF);
  // The block is one halfword below kRam and one word at kRam. AP reads are posted, so a result
  // arrives with the following transfer; collecting the last word with another data read would
  // touch kRam + 4, where the fault range begins.
  std::vector<std::uint8_t> bytes(6), flags(6, kCanary);
  EXPECT_TRUE(CM_get_data_block(kRam - 2, 6, 4, bytes.data(), flags.data()));
  EXPECT_EQ(bytes, pattern(6, 0x61, 1));
  EXPECT_EQ(flags, std::vector<std::uint8_t>(6, 0));
  using A = RecordingBus::Access;
  std::vector<A> reads{{false, kRam - 2, 2}, {false, kRam, 4}};
  // The stream's first read goes before the probe's own, which sets TAR again.
  if (probe_blocks_in_use()) reads.push_back({false, kRam, 4});
  EXPECT_EQ(bus_->of_kind(false), reads);
  EXPECT_EQ(probe_blocks().size(), probe_blocks_in_use() ? 1u : 0u);
  EXPECT_FALSE(memory_error_flag());
}

// Here the whole block is aligned, and the element size alone decides how many accesses there are:
// 32, 16 or 8. With any of them the last element must be collected without starting a further
// access.
TEST_P(CmMemoryOverLink, BlockThatEndsWhereReadableMemoryEndsSucceeds) {
  for (std::uint32_t size : {1u, 2u, 4u}) {
    SCOPED_TRACE("size " + std::to_string(size));
    connect();
    bus_->fill(kRam, pattern(0x20, 1, 3));
    bus_->memory.add_fault_range(kRam + 0x20, kRam + 0x2F);
    std::vector<std::uint8_t> bytes(0x20), flags(0x20, kCanary);
    EXPECT_TRUE(CM_get_data_block(kRam, 0x20, size, bytes.data(), flags.data()));
    EXPECT_EQ(bytes, pattern(0x20, 1, 3));
    EXPECT_EQ(flags, std::vector<std::uint8_t>(0x20, 0));
    // Checks the addresses as well as the outcome, because the fault range is just 16 bytes long
    // and a stray access beyond it would raise no error.
    for (const RecordingBus::Access& a : bus_->accesses) EXPECT_LT(a.address, kRam + 0x20);
  }
}

// Runs through the 28 combinations of start offset and length, so blocks with no whole word in
// them, or with no head or no tail, are all met. The largest ends at index 17 of the 24 bytes
// compared, which leaves neighbours on both sides to check.
TEST_P(CmMemoryOverLink, SmallBlocksAtEveryAlignmentMoveExactlyTheirBytes) {
  connect();
  for (std::uint32_t k = 0; k < 4; ++k) {
    for (std::uint32_t count = 1; count <= 7; ++count) {
      SCOPED_TRACE("offset " + std::to_string(k) + " count " + std::to_string(count));
      const std::vector<std::uint8_t> before = pattern(24, 3, 7);
      bus_->fill(kRam, before);
      const std::uint32_t at = kRam + 8 + k;
      const std::vector<std::uint8_t> data = pattern(count, 0xA0, 1);
      CM_put_data_byte_block(at, count, data.data());
      EXPECT_FALSE(memory_error_flag());
      std::vector<std::uint8_t> expected = before;
      std::copy(data.begin(), data.end(), expected.begin() + 8 + k);
      EXPECT_EQ(bus_->bytes(kRam, 24), expected);
      for (std::uint32_t size : {1u, 2u, 4u}) {
        SCOPED_TRACE("read size " + std::to_string(size));
        // Four spare bytes behind the block catch a routine that stores a whole word where fewer
        // bytes were asked for.
        std::vector<std::uint8_t> bytes(count + 4, kCanary), flags(count + 4, kCanary);
        EXPECT_TRUE(CM_get_data_block(at, count, size, bytes.data(), flags.data()));
        std::vector<std::uint8_t> wanted = data, wanted_flags(count, 0);
        wanted.resize(count + 4, kCanary);
        wanted_flags.resize(count + 4, kCanary);
        EXPECT_EQ(bytes, wanted);
        EXPECT_EQ(flags, wanted_flags);
        // The flags buffer is optional. A null pointer must give the same data and the same
        // result.
        std::vector<std::uint8_t> without_flags(count + 4, kCanary);
        EXPECT_TRUE(CM_get_data_block(at, count, size, without_flags.data(), nullptr));
        EXPECT_EQ(without_flags, wanted);
      }
    }
  }
}

// The 0x40 bytes make 16 words, more than the space left, so the stream has to be flushed part way
// and taken up again at the right address. A piece lost, repeated or shifted at that point would
// show in the comparison.
TEST_P(CmMemoryOverLink, BlockStreamsGoOnAfterTheQueueFillsUp) {
  connect();
  // Harmless entries that leave room for only a few words of the stream.
  auto fill_queue = [] {
    // Adds to whatever is queued already, so it can be called again before the read to bring the
    // queue to the same level. The filler must fit the protocol in use: a DP status read on SWD, a
    // shift without capture on JTAG.
    while (queue_count() < 63990) {
      if (dap_is_swd())
        queue_swd_transfer(swd_dp_read, kDpCtrlStat >> 2, 0);
      else
        queue_jtag_shift_no_capture(0, 0, 1, 0);
    }
  };
  const std::vector<std::uint8_t> data = pattern(0x40, 0x70, 9);
  fill_queue();
  CM_put_data_byte_block(kRam, 0x40, data.data());
  EXPECT_FALSE(memory_error_flag());
  EXPECT_EQ(bus_->bytes(kRam, 0x40), data);
  fill_queue();
  std::vector<std::uint8_t> back(0x40);
  EXPECT_TRUE(CM_get_data_block(kRam, 0x40, 4, back.data(), nullptr));
  EXPECT_EQ(back, data);
}

// The count need not be a multiple of the element size. Six bytes of size 4 take two word reads,
// but just two bytes of the second may be stored; five bytes keep a single one. The flags follow
// the same limit.
TEST_P(CmMemoryOverLink, AlignedReadOfAPartialLastElementStaysInsideTheBuffer) {
  connect();
  const std::vector<std::uint8_t> memory = pattern(8, 0x90, 3);
  bus_->fill(kRam, memory);
  struct Case {
    std::uint32_t count;
    std::uint32_t size;
  };
  for (const Case& c : {Case{6, 4}, Case{3, 2}, Case{5, 4}}) {
    SCOPED_TRACE(std::to_string(c.count) + " bytes of size " + std::to_string(c.size));
    std::vector<std::uint8_t> bytes(c.count + 4, kCanary), flags(c.count + 4, kCanary);
    EXPECT_TRUE(CM_GET_DATA_BLOCK_ALIGNED(kRam, c.count, c.size, bytes.data(), flags.data(), false));
    std::vector<std::uint8_t> wanted(memory.begin(), memory.begin() + c.count), wanted_flags(c.count, 0);
    wanted.resize(c.count + 4, kCanary);
    wanted_flags.resize(c.count + 4, kCanary);
    EXPECT_EQ(bytes, wanted);
    EXPECT_EQ(flags, wanted_flags);
  }
}

// Auto-increment is guaranteed only within a page of the AP, so a block crossing it needs TAR set
// again. Where the page ends is chosen by core type, not asked from the AP. In the first case 0x10
// bytes fit before kRam + 0x400 and the other 0x30 need a new address; without the split they
// would wrap round to kRam.
TEST_P(CmMemoryOverLink, BlocksSplitAtTheAutoIncrementPageOfTheCore) {
  struct Case {
    const char* what;
    Target target;
    std::uint32_t address;
    // Where the block's bytes from the first page boundary on end up.
    std::uint32_t after_boundary;
  };
  const Case cases[] = {
      {"Cortex-M0+ splits at 1 KB", {cortex_M0plus, 0x400}, kRam + 0x3F0, kRam + 0x400},
      {"Cortex-M4 splits at 4 KB", {cortex_M4, 0x1000}, kRam + 0xFF0, kRam + 0x1000},
      {"Cortex-M3 splits at 4 KB", {cortex_M3, 0x1000}, kRam + 0x1FF0, kRam + 0x2000},
      // One piece: the AP wraps its TAR at 1 KB, so the tail lands at the page start.
      {"Cortex-M4 does not split at 1 KB", {cortex_M4, 0x400}, kRam + 0x3F0, kRam},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connect(c.target);
    const std::vector<std::uint8_t> data = pattern(0x40, 0x20, 5);
    CM_put_data_byte_block(c.address, 0x40, data.data());
    EXPECT_FALSE(memory_error_flag());
    EXPECT_EQ(bus_->bytes(c.address, 0x10), std::vector<std::uint8_t>(data.begin(), data.begin() + 0x10));
    EXPECT_EQ(bus_->bytes(c.after_boundary, 0x30),
              std::vector<std::uint8_t>(data.begin() + 0x10, data.end()));
    // When the tail has wrapped to the page start the block no longer lies in one piece, so
    // reading it back as one would prove nothing.
    if (c.after_boundary != c.address + 0x10) continue;
    std::vector<std::uint8_t> back(0x40);
    EXPECT_TRUE(CM_get_data_block(c.address, 0x40, 4, back.data(), nullptr));
    EXPECT_EQ(back, data);
  }
}

// Flags mark whole elements, not just the faulty bytes. With halfwords, the one at 0x12 touches
// 0x13 and the one at 0x16 touches 0x16, so 0x12 to 0x17 are flagged. Words at 0x10 and 0x14 give
// 0x10 to 0x17. Starting at offset 1 changes nothing here, since the head brings the reads back to
// word boundaries before the hole.
TEST_P(CmMemoryOverLink, BlockReadAcrossAFaultHoleFlagsOnlyTheBytesThatFailed) {
  struct Case {
    std::uint32_t size;
    std::uint32_t address;
    std::uint32_t first_flagged;  // offsets from kRam, inclusive
    std::uint32_t last_flagged;
  };
  // The hole covers 0x13..0x16; an access fails when it touches any of it.
  const Case cases[] = {
      {1, kRam, 0x13, 0x16},
      {2, kRam, 0x12, 0x17},
      {4, kRam, 0x10, 0x17},
      {4, kRam + 1, 0x10, 0x17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + " from offset " + std::to_string(c.address - kRam));
    connect();
    const std::vector<std::uint8_t> memory = pattern(0x40, 0x80, 1);
    bus_->fill(kRam, memory);
    bus_->memory.add_fault_range(kRam + 0x13, kRam + 0x16);
    // Every block ends at kRam + 0x40 whatever its start, so there are good bytes behind the hole.
    // They must be delivered too: a failure in the middle may not end the block early.
    const std::uint32_t count = kRam + 0x40 - c.address;
    std::vector<std::uint8_t> bytes(count, kCanary), flags(count, kCanary);
    EXPECT_FALSE(CM_get_data_block(c.address, count, c.size, bytes.data(), flags.data()));
    EXPECT_TRUE(memory_error_flag());
    // On the links with probe blocks the command must have been tried, and its failure still has
    // to end in flags as exact as those of the queued path.
    EXPECT_EQ(probe_blocks().empty(), !probe_blocks_in_use());
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t offset = c.address - kRam + i;
      const bool flagged = offset >= c.first_flagged && offset <= c.last_flagged;
      EXPECT_EQ(flags[i] != 0, flagged) << "offset " << offset;
      // The content of a flagged byte is left open; callers have to consult the flags before using
      // the data.
      if (!flagged) {
        EXPECT_EQ(bytes[i], memory[offset]) << "offset " << offset;
      }
    }
  }
}

TEST_P(CmMemoryOverLink, FailedHeadOrTailFailsTheBlock) {
  connect();
  bus_->memory.add_fault_range(kRam + 0x100, kRam + 0x103);
  std::vector<std::uint8_t> bytes(8), flags(8, kCanary);
  // Head halfword at 0x102 faults; the words after it read.
  EXPECT_FALSE(CM_get_data_block(kRam + 0x102, 6, 1, bytes.data(), flags.data()));
  // The two flagged bytes are the head halfword, and the call fails although the word behind it
  // was read well. The last two entries lie past the six-byte block and keep the canary.
  EXPECT_EQ(flags, (std::vector<std::uint8_t>{1, 1, 0, 0, 0, 0, kCanary, kCanary}));
  EXPECT_TRUE(memory_error_flag());
  // Tail of three bytes from the word at 0x100.
  std::fill(flags.begin(), flags.end(), kCanary);
  EXPECT_FALSE(CM_get_data_block(kRam + 0xFC, 7, 1, bytes.data(), flags.data()));
  // Seven bytes from 0xFC are one good word and three bytes inside the hole, so the flags change
  // from 0 to 1 at index 4. The eighth entry is outside the block.
  EXPECT_EQ(flags, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 1, kCanary}));
}

// Bad arguments must be turned down before anything is queued or sent. The recording sink would
// show an exchange, and the queue count would show work left waiting for a later flush.
TEST_F(CmMemoryTest, ArgumentErrorsAreLoggedAndTouchNothing) {
  std::vector<std::string> log;
  attach_debug_output([&](const char* line) { log.emplace_back(line); });
  RecordingSink sink;
  ScopedShiftPacketSink use(sink);
  use_jtag();
  std::uint8_t bytes[8] = {};
  // Block writes return nothing, so their lambdas return false to fit the common signature. For
  // these cases the log message and the silent link carry the check.
  struct Case {
    const char* what;
    bool (*call)(std::uint8_t* bytes);
    const char* message;
  };
  const Case cases[] = {
      {"aligned read of size 3",
       [](std::uint8_t* b) { return CM_GET_DATA_BLOCK_ALIGNED(kRam, 8, 3, b, nullptr, false); },
       "ERROR - Invalid Read Type!"},
      {"block read of size 3", [](std::uint8_t* b) { return CM_get_data_block(kRam, 8, 3, b, nullptr); },
       "ERROR - Invalid Read Type!"},
      {"block read without buffer",
       [](std::uint8_t*) { return CM_get_data_block(kRam, 8, 4, nullptr, nullptr); },
       "ERROR - BUFFER_PTR IS NIL!"},
      {"block read of nothing", [](std::uint8_t* b) { return CM_get_data_block(kRam, 0, 4, b, nullptr); },
       "ERROR - NUM_BYTES is <= 0!"},
      {"block write without buffer",
       [](std::uint8_t*) {
         CM_put_data_byte_block(kRam, 8, nullptr);
         return false;
       },
       "ERROR - BUFFER_PTR IS NIL!"},
      {"block write of nothing",
       [](std::uint8_t* b) {
         CM_put_data_byte_block(kRam, 0, b);
         return false;
       },
       "ERROR - NUM_BYTES is <= 0!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    EXPECT_FALSE(c.call(bytes));
    // Counts the lines holding the message instead of comparing the whole log, so other output is
    // tolerated while a repeated error is not.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [&](const std::string& l) { return l.find(c.message) != std::string::npos; }),
              1);
    EXPECT_EQ(queue_count(), 0);
    EXPECT_TRUE(sink.exchanges.empty());
  }
  // The callback holds a reference to the local log, so it has to be detached before the log goes
  // out of scope.
  detach_debug_output();
}

// Four conditions decide together: JTAG, no daisy chain, a transport with a probe behind it, and,
// on USB, a driver other than the open firmware's. Usbtethra_PIRREL is turned down on USB but
// accepted on the network probe, so the driver must not be looked at without the transport.
TEST_F(CmMemoryTest, ProbeBlockCommandsOnlyOnASingleJtagTargetBehindOurProbeFirmware) {
  struct Case {
    const char* what;
    std::uint8_t protocol;
    bool daisy_chain;
    LinkSettings link;
    bool used;
  };
  const Case cases[] = {
      {"JTAG, USB probe",
       kDapProtocolJtag,
       false,
       {TransportKind::usb_probe, usbtethra_type_type::Usbtethra_WD},
       true},
      {"JTAG, FTDI USB probe",
       kDapProtocolJtag,
       false,
       {TransportKind::usb_probe, usbtethra_type_type::UsbTethra_FTDI},
       true},
      {"JTAG, network probe",
       kDapProtocolJtag,
       false,
       {TransportKind::programmer, usbtethra_type_type::Usbtethra_PIRREL},
       true},
      {"SWD", kDapProtocolSwd, false, {TransportKind::usb_probe, usbtethra_type_type::Usbtethra_WD}, false},
      {"JTAG daisy chain",
       kDapProtocolJtag,
       true,
       {TransportKind::usb_probe, usbtethra_type_type::Usbtethra_WD},
       false},
      {"JTAG, open-source firmware USB probe",
       kDapProtocolJtag,
       false,
       {TransportKind::usb_probe, usbtethra_type_type::Usbtethra_PIRREL},
       false},
      {"JTAG, host-driven cable",
       kDapProtocolJtag,
       false,
       {TransportKind::cable, usbtethra_type_type::Usbtethra_none},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingSink sink(c.link);
    ScopedShiftPacketSink use(sink);
    set_dap_protocol(c.protocol);
    arm_device_settings().uses_daisy_chain = c.daisy_chain;
    EXPECT_EQ(CM_use_probe_block_commands(), c.used);
  }
}

TEST_F(CmMemoryTest, ProbeBlockWriteCommandAndReply) {
  RecordingSink sink;
  ScopedShiftPacketSink use(sink);
  use_jtag();
  std::vector<std::uint8_t> reply_word;
  // Captures reply_word by reference, so each case changes the reply without installing a new
  // function.
  sink.answer = [&](const std::vector<std::uint8_t>&, std::span<std::uint8_t> reply) {
    ASSERT_EQ(reply.size(), 2u);
    std::copy(reply_word.begin(), reply_word.end(), reply.begin());
  };
  const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    std::vector<std::uint8_t> reply;
    bool accepted;
  };
  // The first reply byte alone decides: 0x00 followed by 0xFF still counts as accepted.
  for (const Case& c : {Case{{0x00, 0x00}, true}, Case{{0x00, 0xFF}, true}, Case{{0x01, 0x00}, false}}) {
    sink.exchanges.clear();
    reply_word = c.reply;
    EXPECT_EQ(CM_tethra_write_block(0x20000104, 8, data), c.accepted);
    ASSERT_EQ(sink.exchanges.size(), 1u);
    // After the two command bytes come a 16-bit count and a 32-bit address, both high byte first,
    // and then the data in memory order. The read command has its address before the length, so
    // the two layouts cannot share one builder unchanged.
    EXPECT_EQ(sink.exchanges[0].command, (std::vector<std::uint8_t>{7, 0x19, 0x00, 0x08, 0x20, 0x00, 0x01,
                                                                    0x04, 1, 2, 3, 4, 5, 6, 7, 8}));
  }
  // Calls refused without sending: an address off a word boundary, a count that is not a multiple
  // of four, and a count of zero.
  sink.exchanges.clear();
  EXPECT_FALSE(CM_tethra_write_block(0x20000102, 8, data));
  EXPECT_FALSE(CM_tethra_write_block(0x20000100, 6, data));
  EXPECT_FALSE(CM_tethra_write_block(0x20000100, 0, data));
  // More than the 16-bit count field can announce.
  const std::vector<std::uint8_t> large(0x10000);
  // 0x10000 is a multiple of four and the address is aligned, so the size limit is the one reason
  // left to refuse it. Cut to 16 bits the count would read as zero.
  EXPECT_FALSE(CM_tethra_write_block(0x20000100, 0x10000, large.data()));
  EXPECT_TRUE(sink.exchanges.empty());
}

TEST_F(CmMemoryTest, ProbeBlockReadCommandAndReplyDecoding) {
  // The length field counts reply bytes, four per element: four bytes read as halfwords are two
  // elements and ask for 8, read as bytes they ask for 16. An element's data sits in its group of
  // four at the position given by the low address bits. The halfword at offset 2 is therefore the
  // last two bytes of the second group, 0x77 and 0x88, and byte i comes from position i of group
  // i.
  struct Case {
    std::uint32_t size;
    std::uint32_t count;
    std::vector<std::uint8_t> length_field;
    std::vector<std::uint8_t> reply;
    std::vector<std::uint8_t> stored;
  };
  // Element words w = (w1 << 16) OR w2; which bytes of w land where is the probe's wire rule.
  const Case cases[] = {
      {4,
       8,
       {0x00, 0x08},
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
      {2, 4, {0x00, 0x08}, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, {0x11, 0x22, 0x77, 0x88}},
      {1,
       4,
       {0x00, 0x10},
       {0x00, 0x01, 0x02, 0x03, 0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23, 0x30, 0x31, 0x32, 0x33},
       {0x00, 0x11, 0x22, 0x33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    RecordingSink sink;
    ScopedShiftPacketSink use(sink);
    sink.answer = [&](const std::vector<std::uint8_t>&, std::span<std::uint8_t> reply) {
      ASSERT_EQ(reply.size(), c.reply.size());
      std::copy(c.reply.begin(), c.reply.end(), reply.begin());
    };
    // Two spare bytes show whether more than the requested count is stored, which matters for
    // sizes 1 and 2, where the reply is longer than the result.
    std::vector<std::uint8_t> bytes(c.count + 2, kCanary);
    CM_TETHRA_READ_BLOCK(0x20000040, c.count, c.size, bytes.data());
    ASSERT_EQ(sink.exchanges.size(), 1u);
    std::vector<std::uint8_t> command{7, 0x17, 0x20, 0x00, 0x00, 0x40};
    command.insert(command.end(), c.length_field.begin(), c.length_field.end());
    EXPECT_EQ(sink.exchanges[0].command, command);
    std::vector<std::uint8_t> expected = c.stored;
    expected.resize(c.count + 2, kCanary);
    EXPECT_EQ(bytes, expected);
  }
  // Three refusals over a link that could carry the command: a misaligned address, a count that is
  // not a multiple of four, and an element size of 3.
  RecordingSink usb;
  std::uint8_t bytes[8] = {};
  {
    ScopedShiftPacketSink use(usb);
    CM_TETHRA_READ_BLOCK(0x20000042, 8, 4, bytes);
    CM_TETHRA_READ_BLOCK(0x20000040, 6, 2, bytes);
    CM_TETHRA_READ_BLOCK(0x20000040, 8, 3, bytes);
  }
  // The arguments are valid this time. The link is what rules the command out, since a cable has
  // no probe to carry it out.
  RecordingSink cable(LinkSettings{TransportKind::cable, usbtethra_type_type::Usbtethra_none});
  ScopedShiftPacketSink use(cable);
  CM_TETHRA_READ_BLOCK(0x20000040, 8, 4, bytes);
  EXPECT_TRUE(usb.exchanges.empty());
  EXPECT_TRUE(cable.exchanges.empty());
}

TEST_F(CmMemoryTest, BlocksGoThroughTheProbeOnASingleJtagTarget) {
  connect(false, {cortex_M4, 0x1000, kUsbProbe});
  // From kRam + 2 the 0x80C bytes divide into a two-byte head, 0x808 bytes of words and a two-byte
  // tail. One command carries at most 0x400 bytes, so the words go as 0x400, 0x400 and 8. Head and
  // tail do not appear among the probe's commands.
  const std::vector<std::uint8_t> data = pattern(0x80C, 0x33, 13);
  CM_put_data_byte_block(kRam + 2, 0x80C, data.data());
  EXPECT_FALSE(memory_error_flag());
  EXPECT_EQ(bus_->bytes(kRam + 2, 0x80C), data);
  EXPECT_EQ(
      probe_blocks(),
      (std::vector<Block>{{true, kRam + 4, 0x400}, {true, kRam + 0x404, 0x400}, {true, kRam + 0x804, 8}}));

  forget_probe_blocks();
  std::vector<std::uint8_t> back(0x80C), flags(0x80C, kCanary);
  EXPECT_TRUE(CM_get_data_block(kRam + 2, 0x80C, 4, back.data(), flags.data()));
  EXPECT_EQ(back, data);
  EXPECT_EQ(flags, std::vector<std::uint8_t>(0x80C, 0));
  EXPECT_EQ(
      probe_blocks(),
      (std::vector<Block>{{false, kRam + 4, 0x400}, {false, kRam + 0x404, 0x400}, {false, kRam + 0x804, 8}}));

  // Halfword elements: 512 bytes per command, each reply still 1024 bytes.
  forget_probe_blocks();
  EXPECT_TRUE(CM_get_data_block(kRam + 4, 0x400, 2, back.data(), nullptr));
  // The data was written from kRam + 2, so the byte at kRam + 4 is data[2]. The buffer is longer
  // than this read, hence the comparison of the first 0x400 bytes alone.
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + 0x400, data.begin() + 2));
  EXPECT_EQ(probe_blocks(), (std::vector<Block>{{false, kRam + 4, 0x400}, {false, kRam + 0x204, 0x400}}));
}

TEST_P(CmMemoryOverLink, BlockWriteIntoAFaultHoleIsReported) {
  connect();
  bus_->memory.add_fault_range(kRam + 0x10, kRam + 0x13);
  const std::vector<std::uint8_t> data = pattern(0x20, 1, 1);
  CM_put_data_byte_block(kRam, 0x20, data.data());
  EXPECT_TRUE(memory_error_flag());
  // What lies before the hole must have arrived. Nothing is asked about the bytes behind it, so a
  // caller that sees the error flag cannot count on them.
  EXPECT_EQ(bus_->bytes(kRam, 0x10), std::vector<std::uint8_t>(data.begin(), data.begin() + 0x10));
  // A good read afterwards must return real data and clear the flag, so the failed stream may not
  // leave the link in an error state.
  EXPECT_EQ(CM_read_data_long(kRam + 4), little_endian(data, 4, 4));
  EXPECT_FALSE(memory_error_flag());
}

TEST_F(CmMemoryTest, RefusedProbeBlockWriteIsReportedAsAFailure) {
  connect(false, {cortex_M4, 0x1000, kUsbProbe});
  std::vector<std::string> log;
  attach_debug_output([&](const char* line) { log.emplace_back(line); });
  // Installed after connect(), because connect() makes a new sink and would drop the replacement
  // answer.
  refuse_probe_block_writes();
  // Sixteen bytes from a word boundary have no head or tail, so the whole block depends on the one
  // command that is refused.
  const std::vector<std::uint8_t> data = pattern(0x10, 1, 1);
  CM_put_data_byte_block(kRam, 0x10, data.data());
  EXPECT_TRUE(memory_error_flag());
  // Nothing on the bus went wrong: only the probe's answer tells.
  EXPECT_FALSE(target_->debug_port().sticky_error());
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) {
                            return l.find("ERROR - probe block write failed") != std::string::npos;
                          }),
            1);
  // Ends the callback's hold on the local log before the log is destroyed.
  detach_debug_output();
}

}  // namespace
}  // namespace kv::testing
