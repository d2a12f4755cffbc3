/*
 * Checks the shift queue from the coding of single entries to the packets of a flush and the
 * decoding of the replies. Tests queue JTAG or SWD entries, and flush_queue() cuts them into
 * packets, hands these to the sink in scope and decodes the replies into global result registers
 * as the entries' flags direct. The RecordingSink keeps the commands, and its `answer` function
 * supplies the reply bytes. A shift packet is a 4-byte head (7, the kind, a 16-bit entry count)
 * followed by the entries. The chosen interface picks the entry format, so it is selected before
 * anything is queued.
 */
#include "kv/arm/shift_queue.h"
#include "arm_fixture.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/jtag_chain.h"
#include "kv/trace_log.h"

using namespace kv::arm;
using namespace kv::transport;

namespace kv::testing {
namespace {

using ShiftQueueTest = ArmTest;

// The count is stored high byte first: 0x00 0xEF is 239 entries.
std::size_t entries_of(const RecordingSink::Exchange& e) {
  return (std::size_t{e.command[2]} << 8) | e.command[3];
}

TEST_F(ShiftQueueTest, SwdRequestBytesCarryDataAndHeaderParity) {
  struct Case {
    SwdTransferKind kind;
    std::uint8_t a32;
    std::uint32_t data;
    std::uint8_t request;
  };
  // The byte is the SWD header, low bit first on the wire, with the data parity in bit 0: bit 1 is
  // AP, bit 2 read, bits 3 and 4 the address, bit 5 the header parity and bit 7 the park bit.
  // SELECT (address 2) sets 0x10, the parity of that single bit 0x20, the park bit 0x80 and the
  // odd data 0x01, together 0xB1.
  const Case cases[] = {
      {swd_dp_read, 0, 0, 0xA4},            // DPIDR
      {swd_dp_read, 1, 0, 0x8C},            // CTRL/STAT
      {swd_dp_read, 3, 0, 0xBC},            // RDBUFF
      {swd_ap_read, 3, 0, 0x9E},            // AP register at A[3:2] = 3
      {swd_dp_write, 2, 0x01000000, 0xB1},  // SELECT, odd data
      {swd_dp_write, 0, 0x1E, 0x80},        // ABORT, even data
      {swd_ap_write, 1, 0x20000000, 0x8B},  // TAR
  };
  use_swd();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.request));
    EXPECT_EQ(swd_request_byte(c.kind, c.a32, c.data), c.request);
    const std::int32_t i = queue_swd_transfer(c.kind, c.a32, c.data);
    const data_xchng_data_type& e = shift_queue_entry(i);
    // An SWD entry reuses the JTAG fields: the request byte sits in bit_count, the high half of
    // the data in tdi_bits and the low half in tms_bits.
    EXPECT_EQ(e.bit_count, c.request);
    EXPECT_EQ(e.tdi_bits, c.data >> 16);
    EXPECT_EQ(e.tms_bits, c.data & 0xFFFF);
    // Bit 1 of the kind marks the reads; only these capture a result.
    const bool read = (c.kind & 2) != 0;
    EXPECT_EQ(e.no_capture, !read);
    EXPECT_EQ(e.result_flags, read ? kFlagSwdRead : 0);
  }
}

TEST_F(ShiftQueueTest, PacketsAreCutAtThePayloadAndReplyLimits) {
  struct Case {
    bool swd;
    std::uint32_t max_packet;
    std::size_t first_packet_entries;
    std::size_t first_packet_bytes;
  };
  // An SWD entry takes 5 bytes each way, so the command with its head fills up first: 4 + 239 * 5
  // = 1199, and one more would make 1204. A JTAG preset takes one byte out but two back, so the
  // reply fills up first: 600 * 2 = 1200, and 28 * 2 = 56.
  const Case cases[] = {
      {true, 1200, 239, 4 + 239 * 5},
      {true, 56, 10, 4 + 10 * 5},
      {false, 1200, 600, 4 + 600},  // one-byte presets: the reply counter limits
      {false, 56, 28, 4 + 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.max_packet) + (c.swd ? " SWD" : " JTAG"));
    restart_units();
    RecordingSink sink({TransportKind::usb_probe, usbtethra_type_type::Usbtethra_WD, c.max_packet});
    ScopedShiftPacketSink use(sink);
    c.swd ? use_swd() : use_jtag();
    // Two full packets and one more entry, so the third packet holds exactly one.
    const std::size_t total = c.first_packet_entries * 2 + 1;
    for (std::size_t i = 0; i < total; ++i) {
      if (c.swd)
        queue_swd_transfer(swd_dp_write, 1, 0);
      else
        queue_jtag_shift_no_capture(0x0001, 0x0000, 2, 0);  // slot 64
    }
    flush_queue(kDecodeAll);
    ASSERT_EQ(sink.exchanges.size(), 3u);
    const auto& first = sink.exchanges[0];
    EXPECT_EQ(first.command[0], 7);
    EXPECT_EQ(first.command[1], c.swd ? 4 : 5);
    EXPECT_EQ(entries_of(first), c.first_packet_entries);
    EXPECT_EQ(first.command.size(), c.first_packet_bytes);
    // Entries queued without capture still take their place in the reply.
    EXPECT_EQ(first.reply_length, c.first_packet_entries * (c.swd ? 5 : 2));
    EXPECT_EQ(first.timeout, ProbeTimeout::long_5000ms);
    EXPECT_EQ(entries_of(sink.exchanges[1]), c.first_packet_entries);
    EXPECT_EQ(entries_of(sink.exchanges[2]), 1u);
    EXPECT_EQ(last_flush_count(), static_cast<std::int32_t>(total));
    EXPECT_EQ(queue_count(), 0);
  }
}

TEST_F(ShiftQueueTest, PresetsAreMatchedOnlyForJtagOverKitOrLibraryProbes) {
  struct Case {
    const char* what;
    bool swd;
    usbtethra_type_type driver;
    std::vector<std::uint8_t> encoded;
  };
  // A full preset match leaves as its slot number alone, a match of TMS and length as the slot and
  // two TDI bytes. Other entries take five bytes: bit count, TDI, TMS, the halves high byte first.
  // FTDI probes get this long form throughout.
  const Case cases[] = {
      {"driver kit",
       false,
       usbtethra_type_type::Usbtethra_WD,
       {64, 85, 0x12, 0x34, 16, 0x12, 0x34, 0x00, 0x02}},
      {"firmware library",
       false,
       usbtethra_type_type::Usbtethra_PIRREL,
       {64, 85, 0x12, 0x34, 16, 0x12, 0x34, 0x00, 0x02}},
      {"FTDI",
       false,
       usbtethra_type_type::UsbTethra_FTDI,
       {2, 0, 0, 0, 1, 9, 0x12, 0x34, 0x01, 0x00, 16, 0x12, 0x34, 0x00, 0x02}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart_units();
    RecordingSink sink({TransportKind::usb_probe, c.driver, 1200});
    ScopedShiftPacketSink use(sink);
    use_jtag();
    // TMS comes before TDI in the arguments, the reverse of the order in the packet.
    queue_jtag_shift(0x0001, 0x0000, 2, 0);   // slot 64 exactly
    queue_jtag_shift(0x0100, 0x1234, 9, 0);   // TMS and bits of slot 85
    queue_jtag_shift(0x0002, 0x1234, 16, 0);  // no slot
    flush_queue(kDecodeAll);
    ASSERT_EQ(sink.exchanges.size(), 1u);
    const auto& command = sink.exchanges[0].command;
    EXPECT_EQ(std::vector<std::uint8_t>(command.begin() + 4, command.end()), c.encoded);
  }

  restart_units();
  RecordingSink swd_sink;
  ScopedShiftPacketSink use(swd_sink);
  use_swd();
  // Request 2 with data 1 fills the fields just like slot 64 (2 bits, TDI 0, TMS 1). Over SWD it
  // must still leave as five bytes, or the probe would get a JTAG preset.
  queue_swd_entry(2, 0x00000001, 0);  // slot 64's pattern
  EXPECT_FALSE(presets_in_use());
  flush_queue(kDecodeAll);
  EXPECT_EQ(swd_sink.exchanges[0].command.size(), 4u + 5u);
}

TEST_F(ShiftQueueTest, EveryPresetPatternLeavesAsItsSlotAndAFullMatchWins) {
  struct Case {
    std::uint16_t tdi;
    std::uint16_t tms;
    std::uint8_t bits;
    std::vector<std::uint8_t> encoded;
  };
  // Slots 64 to 79 match TDI, TMS and length; slots 80 to 87 match TMS and length only and carry
  // the TDI bits along. TMS 1 over 2 bits fits both 64 and 81, and with TDI 0 the one-byte slot 64
  // has to win. The last row fits no slot and goes out in full.
  const Case cases[] = {
      {0x0000, 0x0001, 2, {64}},
      {0x0000, 0x0001, 3, {65}},
      {0x0000, 0x0001, 1, {66}},
      {0x0002, 0x0000, 3, {67}},
      {0x738A, 0x0000, 16, {68}},
      {0x738E, 0x0000, 16, {69}},
      {0x0000, 0x0000, 3, {70}},
      {0x0000, 0x0000, 16, {71}},
      {0x0000, 0x0003, 4, {72}},
      {0x01FA, 0x0100, 9, {73}},
      {0x0007, 0x0000, 16, {74}},
      {0x0004, 0x0000, 16, {75}},
      {0x01FB, 0x0100, 9, {76}},
      {0x0003, 0x0000, 16, {77}},
      {0x8000, 0x0000, 16, {78}},
      {0x0192, 0x0000, 16, {79}},
      {0x1234, 0x0000, 16, {80, 0x12, 0x34}},
      {0x0002, 0x0001, 2, {81, 0, 2}},
      {0x0005, 0x0001, 3, {82, 0, 5}},
      {0x0005, 0x0000, 3, {83, 0, 5}},
      {0x0001, 0x0001, 1, {84, 0, 1}},
      {0x1234, 0x0100, 9, {85, 0x12, 0x34}},
      {0x0001, 0x0003, 4, {86, 0, 1}},
      {0x0000, 0x001F, 6, {87, 0, 0}},
      {0x0000, 0x0002, 5, {5, 0, 0, 0, 2}},
  };
  RecordingSink sink;
  ScopedShiftPacketSink use(sink);
  use_jtag();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "TDI " << c.tdi << ", TMS " << c.tms << ", " << int{c.bits} << " bits");
    sink.exchanges.clear();
    queue_jtag_shift(c.tms, c.tdi, c.bits, 0);
    flush_queue(kDecodeNone);
    ASSERT_EQ(sink.exchanges.size(), 1u);
    const auto& command = sink.exchanges[0].command;
    EXPECT_EQ(std::vector<std::uint8_t>(command.begin() + 4, command.end()), c.encoded);
  }
}

TEST_F(ShiftQueueTest, PresetUploadSendsFourPacketsInTheirTwoForms) {
  RecordingSink sink;
  ScopedShiftPacketSink use(sink);
  use_jtag();
  send_shift_pattern_table();
  ASSERT_EQ(sink.exchanges.size(), 4u);
  // Kind 0x10 carries eight full patterns of 5 bytes, kind 0x11 eight TMS patterns of 3 bytes; the
  // third byte is the index of the packet's first pattern. With the closing 0 that makes 3 + 40 +
  // 1 and 3 + 24 + 1 bytes.
  const std::uint8_t heads[4][3] = {{7, 0x10, 0}, {7, 0x10, 8}, {7, 0x11, 0}, {7, 0x11, 8}};
  for (int k = 0; k < 4; ++k) {
    const auto& command = sink.exchanges[static_cast<std::size_t>(k)].command;
    EXPECT_EQ(sink.exchanges[static_cast<std::size_t>(k)].timeout, ProbeTimeout::short_1250ms);
    EXPECT_TRUE(std::equal(heads[k], heads[k] + 3, command.begin()));
    EXPECT_EQ(command.size(), 3u + (k < 2 ? 40u : 24u) + 1u);
    EXPECT_EQ(command.back(), 0);
  }
  // Slot 68 (TDI 0x738A, 16 bits) is the fifth of the first packet; slot 87 the last of the third.
  const auto& first = sink.exchanges[0].command;
  // In the table the bit count comes last, while in a shift packet it comes first.
  EXPECT_EQ(std::vector<std::uint8_t>(first.begin() + 3 + 4 * 5, first.begin() + 3 + 5 * 5),
            (std::vector<std::uint8_t>{0x73, 0x8A, 0x00, 0x00, 16}));
  const auto& third = sink.exchanges[2].command;
  EXPECT_EQ(std::vector<std::uint8_t>(third.begin() + 3 + 7 * 3, third.begin() + 3 + 8 * 3),
            (std::vector<std::uint8_t>{0x00, 0x1F, 6}));

  RecordingSink ftdi({TransportKind::usb_probe, usbtethra_type_type::UsbTethra_FTDI, 1200});
  ScopedShiftPacketSink use_ftdi(ftdi);
  // This probe kind has no presets to match, so nothing is uploaded.
  send_shift_pattern_table();
  EXPECT_TRUE(ftdi.exchanges.empty());
}

TEST_F(ShiftQueueTest, NetworkProbesGetBitReversedEntriesAndAnswerLeftAlignedCaptures) {
  RecordingSink sink({TransportKind::programmer, usbtethra_type_type::Usbtethra_none, 1200});
  ScopedShiftPacketSink use(sink);
  use_jtag();
  queue_jtag_shift(0x0001, 0x0000, 2, 0);  // would be a preset over USB
  queue_jtag_shift(0x8001, 0x1234, 16, 0);
  const std::int32_t three = queue_jtag_shift(0, 0, 3, kFlagCapture16);
  const std::int32_t twelve = queue_jtag_shift(0, 0, 12, 0);
  sink.answer = [](const std::vector<std::uint8_t>&, std::span<std::uint8_t> reply) {
    const std::uint8_t bytes[] = {0, 0, 0xFF, 0xFF, 0x5A, 0x07, 0xB4, 0x0C};
    std::copy(std::begin(bytes), std::end(bytes), reply.begin());
  };
  flush_queue(kDecodeAll);
  // Each byte after the bit count is bit-reversed and the halves are interleaved: TDI high, TMS
  // high, TDI low, TMS low. For TDI 0x1234 and TMS 0x8001 that is 0x48, 0x01, 0x2C, 0x80.
  const auto& command = sink.exchanges[0].command;
  EXPECT_EQ(std::vector<std::uint8_t>(command.begin() + 4, command.begin() + 14),
            (std::vector<std::uint8_t>{2, 0x00, 0x00, 0x00, 0x80, 16, 0x48, 0x01, 0x2C, 0x80}));
  // The low byte comes first in the reply, and a short capture is aligned to bit 15: the 0x5A lies
  // below the three valid bits and is masked off.
  EXPECT_EQ(capture32(), 0xE000u);  // rev(0x07) = 0xE0, mask of 3 bits
  EXPECT_EQ(shift_queue_entry(three).tdi_bits, 0xE000);
  // 12 bits: rev(0xB4) = 0x2D in bits 4..11, rev(0x0C) = 0x30 masked to 0x30 in the top byte.
  EXPECT_EQ(shift_queue_entry(twelve).tdi_bits, 0x3000 | (0x2D << 4));
}

TEST_F(ShiftQueueTest, SwdRepliesOfBothProbeKindsKeepTheirByteOrder) {
  struct Case {
    TransportKind transport;
    std::vector<std::uint8_t> reply;
  };
  // The USB reply is the status, then the low half 0x1234 and the high half 0x5678, each high byte
  // first.
  const Case cases[] = {
      {TransportKind::usb_probe, {0x20, 0x12, 0x34, 0x56, 0x78}},
      {TransportKind::programmer,
       {0x04, 0x2C, 0x48, 0x1E, 0x6A}},  // rev: 0x20, 0x34, 0x12, 0x78, 0x56 least significant first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.transport));
    restart_units();
    RecordingSink sink({c.transport, usbtethra_type_type::Usbtethra_WD, 1200});
    ScopedShiftPacketSink use(sink);
    use_swd();
    sink.answer = [&](const std::vector<std::uint8_t>&, std::span<std::uint8_t> reply) {
      std::copy(c.reply.begin(), c.reply.end(), reply.begin());
    };
    queue_swd_transfer(swd_dp_read, 1, 0);
    flush_queue(kDecodeAll);
    const std::uint32_t expected = 0x56781234u;
    EXPECT_EQ(swd_result_data(), expected);
    EXPECT_EQ(swd_result_status(), 0x20u);
    EXPECT_EQ(dap_read_value(), expected);
  }
}

TEST_F(ShiftQueueTest, DecodeFlagsFillTheirResultRegisters) {
  RecordingSink sink;
  ScopedShiftPacketSink use(sink);
  use_jtag();
  const std::uint16_t captures[] = {0x1111, 0x2222, 0x3333, 0xA00B, 0x000C, 0x6000, 0x0100, 0x0000, 0x0000};
  sink.answer = [&](const std::vector<std::uint8_t>&, std::span<std::uint8_t> reply) {
    for (std::size_t i = 0; i < reply.size() / 2; ++i) {
      reply[2 * i] = static_cast<std::uint8_t>(captures[i] >> 8);
      reply[2 * i + 1] = static_cast<std::uint8_t>(captures[i]);
    }
  };
  // A flag sits on the first entry of its group and the followers carry 0: Capture32 spans two
  // entries, a DAP read or sticky check three (16 + 16 + 3 bits).
  queue_jtag_shift(0, 0, 16, kFlagCapture32);
  queue_jtag_shift(0, 0, 16, 0);
  const std::int32_t single = queue_jtag_shift(0, 0, 16, kFlagCapture16);
  const std::int32_t dap = queue_jtag_shift(0, 0, 16, kFlagJtagDapRead);
  queue_jtag_shift(0, 0, 16, 0);
  queue_jtag_shift(0, 0, 3, 0);
  const std::int32_t sticky = queue_jtag_shift(0, 0, 16, kFlagStickyCheck);
  queue_jtag_shift(0, 0, 16, 0);
  queue_jtag_shift(0, 0, 3, 0);
  // Sends without decoding, so the result registers can be watched as the calls below fill them
  // one by one.
  flush_queue(kDecodeNone);
  EXPECT_EQ(capture32(), 0u);

  decode_queue_results(0);
  EXPECT_EQ(capture32(), 0x22221111u);
  decode_queue_results(single);
  EXPECT_EQ(capture32(), 0x3333u);
  decode_queue_results(dap + 2);
  EXPECT_EQ(dap_read_value(), 0x000CA00Bu);
  EXPECT_EQ(dap_read_high_bits(), 3u);  // 0x6000 >> 13
  // The lowest three of the 35 bits are the acknowledge, so the data starts at bit 3: 0x000CA00B
  // >> 3 is 0x19401, and the high bits 3 << 29 make it 0x60019401.
  EXPECT_EQ(extract_dap_read_data(dap_read_high_bits(), dap_read_value()), (0x000CA00Bu >> 3) | (3u << 29));
  EXPECT_FALSE(memory_error_flag());
  decode_queue_results(sticky + 2);
  EXPECT_TRUE(memory_error_flag());  // 0x100 >> 3: STICKYERR
  // Decoding again from an earlier index starts over at entry 0.
  decode_queue_results(0);
  EXPECT_EQ(last_decoded_index(), 0);
  EXPECT_EQ(capture32(), 0x22221111u);
}

TEST_F(ShiftQueueTest, SwdAcknowledgesDecideTheVerdictOfAFlush) {
  struct Case {
    const char* what;
    std::uint8_t read_status;
    std::uint8_t ctrl_stat_low;  // STICKYERR is bit 5
    bool error;
    bool failed;
    std::size_t exchanges;
  };
  // The acknowledge is in the top three bits of the status: 0x20 OK, 0x40 WAIT, 0x80 FAULT, 0xE0
  // none. A FAULT raises the memory error but does not fail the flush, since the probe did get an
  // answer. WAIT is sent again up to eight times in all, and the abort makes the ninth exchange.
  const Case cases[] = {
      {"OK", 0x20, 0x00, false, false, 1},
      {"OK, STICKYERR set", 0x20, 0x20, true, false, 1},
      {"FAULT: the read was refused", 0x80, 0x00, true, false, 1},
      {"no acknowledge", 0xE0, 0x00, true, true, 1},
      {"WAIT on every send: eight, then DAPABORT", 0x40, 0x00, true, true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart_units();
    RecordingSink sink;
    ScopedShiftPacketSink use(sink);
    use_swd();
    sink.answer = [&c](const std::vector<std::uint8_t>&, std::span<std::uint8_t> reply) {
      // Two replies of five bytes: the AP read with 0xDEADBEEF, low half first, then CTRL/STAT,
      // whose low byte is the third of its five.
      const std::uint8_t bytes[] = {c.read_status,   0xBE, 0xEF, 0xDE, 0xAD, 0x20, 0x00,
                                    c.ctrl_stat_low, 0x00, 0x00};
      // An exchange with a single entry asks for fewer than ten bytes, so the copy is cut to the
      // reply's size.
      std::copy_n(std::begin(bytes), std::min(reply.size(), sizeof bytes), reply.begin());
    };
    queue_swd_entry(0x9E, 0, kFlagSwdRead);
    queue_swd_entry(0x8C, 0, kFlagStickyCheck);
    flush_queue(kDecodeAll);
    // The data is stored whatever the acknowledge was, so callers have to look at the error flags
    // before using it. The CTRL/STAT entry, flagged for the sticky check only, does not replace
    // it.
    EXPECT_EQ(swd_result_data(), 0xDEADBEEFu);
    EXPECT_EQ(swd_result_status(), c.read_status & 0xE0u);
    EXPECT_EQ(memory_error_flag(), c.error);
    EXPECT_EQ(last_flush_failed(), c.failed);
    EXPECT_EQ(sink.exchanges.size(), c.exchanges);
  }
}

TEST_F(ShiftQueueTest, JtagAcknowledgesAreTheFirstThreeBitsOfADapScansCapture) {
  struct Case {
    std::uint8_t ack;
    bool failed;
    std::size_t exchanges;
  };
  // 010 is the normal JTAG answer and 001 is WAIT, which is repeated and aborted as over SWD: 8 +
  // 1 exchanges. Other values mean that no DP answered, so the flush fails after one exchange.
  const Case cases[] = {{0b010, false, 1}, {0b001, true, 9}, {0b000, true, 1}, {0b111, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.ack});
    restart_units();
    RecordingSink sink;
    ScopedShiftPacketSink use(sink);
    use_jtag();
    // Entry 1 of the scan is its first data entry: the capture's bits 0..2 are the acknowledge.
    sink.answer = [&c](const std::vector<std::uint8_t>&, std::span<std::uint8_t> reply) {
      // Two bytes per entry, high byte first, put the low byte of entry 1 at index 3.
      if (reply.size() >= 4) reply[3] = c.ack;
    };
    queue_jtag_dap_scan(true, 1, 0);
    flush_queue(kDecodeAll);
    EXPECT_EQ(last_flush_failed(), c.failed);
    EXPECT_EQ(memory_error_flag(), c.failed);
    EXPECT_EQ(sink.exchanges.size(), c.exchanges);
  }
}

TEST_F(ShiftQueueTest, DecodingPastTheQueueEndReadsZeroAndLogs) {
  RecordingSink sink;
  ScopedShiftPacketSink use(sink);
  std::vector<std::string> log;
  attach_debug_output([&](const char* line) { log.emplace_back(line); });
  use_jtag();
  // Fills all but the last place, so the 32-bit capture starts at entry 79999 and its second half
  // would be entry 80000, one past the end.
  for (std::int32_t i = 0; i < 79999; ++i) queue_jtag_shift_no_capture(0, 0, 16, 0);
  queue_jtag_shift(0, 0, 16, kFlagCapture32);
  sink.answer = [](const std::vector<std::uint8_t>&, std::span<std::uint8_t> reply) {
    std::fill(reply.begin(), reply.end(), std::uint8_t{0x77});
  };
  flush_queue(kDecodeAll);
  // The callback writes to the local `log`, so it is taken off before that goes away.
  detach_debug_output();
  EXPECT_EQ(capture32(), 0x7777u);  // the high half lies past entry 79999
  const std::string expected = "Error invalid indici " + std::string(82, '*');
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [&](const std::string& l) { return l.find(expected) != std::string::npos; }),
            1);
}

TEST_F(ShiftQueueTest, TheQueueHolds80000EntriesAndRefusesTheNextWithMinusOne) {
  RecordingSink sink;
  ScopedShiftPacketSink use(sink);
  use_jtag();
  // The value returned is the entry's index, which callers keep to find the result later.
  for (std::int32_t i = 0; i < 80000; ++i) ASSERT_EQ(queue_jtag_shift_no_capture(0, 0, 1, 0), i);
  EXPECT_TRUE(queue_nearly_full());
  EXPECT_FALSE(sink.handshake_bad);
  // A refused entry returns -1, marks the handshake as bad and logs one line, for each of the four
  // queue functions; the count stays at 80000.
  EXPECT_EQ(queue_jtag_shift_no_capture(0, 0, 1, 0), -1);
  EXPECT_EQ(queue_jtag_shift(0, 0, 1, 0), -1);
  EXPECT_EQ(queue_swd_entry(0xA4, 0, 0), -1);
  EXPECT_EQ(queue_swd_entry_no_capture(0x80, 0, 0), -1);
  EXPECT_TRUE(sink.handshake_bad);
  EXPECT_EQ(output_lines_with("Error : PPCIO KVINTERFACE 550011 Queue has been exceeded."), 4);
  EXPECT_EQ(queue_count(), 80000);
}

TEST_F(ShiftQueueTest, NearlyFullFromEntry64000AndAnEmptyFlushSendsNothing) {
  RecordingSink sink;
  ScopedShiftPacketSink use(sink);
  use_jtag();
  flush_queue(kDecodeAll);
  EXPECT_TRUE(sink.exchanges.empty());
  // One short of the limit: the conditional flush must do nothing at 63999 and send at 64000. That
  // leaves 16000 free places for a caller that checks only between its sequences.
  for (int i = 0; i < 63999; ++i) queue_jtag_shift_no_capture(0, 0, 1, 0);
  flush_queue_if_nearly_full();
  EXPECT_EQ(queue_count(), 63999);
  queue_jtag_shift_no_capture(0, 0, 1, 0);
  flush_queue_if_nearly_full();
  EXPECT_EQ(queue_count(), 0);
  EXPECT_EQ(last_flush_count(), 64000);
}

}  // namespace
}  // namespace kv::testing
