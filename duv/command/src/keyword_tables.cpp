// The two keyword tables as constant data. They are built and checked by the
// compiler, so a malformed table fails the build instead of the library load.
#include "kv/command/keyword_tables.h"

namespace kv::command {
namespace {

// Registers are numbered 0 to 30. Their records take 70 to 100 and 360 to 390, which must stay
// clear of the records that follow, 110 and 406.
inline constexpr std::int32_t kRegisterCount = 31;

// Writes `text` (without its flag) into a record; a keyword too long for the
// field is a compile-time error where the tables are built.
struct FieldWriter {
  KeywordRecord record;
  std::size_t length = 0;

  // The whole field is blanked first, so whatever text() leaves unwritten is padding. Comparing
  // whole fields depends on that.
  constexpr explicit FieldWriter(std::int32_t number) {
    record.field.fill(' ');
    record.number = number;
  }
  // Appends at the current length and returns the writer, so that parts can be chained. The length
  // is tested before the store, so a keyword may fill the field exactly.
  constexpr FieldWriter& text(std::string_view part) {
    for (char c : part) {
      if (length == kKeywordFieldWidth) throw "keyword longer than its field";
      record.field[length++] = c;
    }
    return *this;
  }
  // Higher digits are written first by recursion: 30 calls decimal(3), which writes '3', and then
  // adds '0'. The number must not be negative.
  constexpr FieldWriter& decimal(std::int32_t n) {
    if (n >= 10) decimal(n / 10);
    const char digit[] = {static_cast<char>('0' + n % 10), '\0'};
    return text(digit);
  }
};

// Collects records in the order they are added and insists on exactly N of them. Adding or
// dropping a keyword therefore means changing the table's count constant as well.
template <std::size_t N>
struct TableBuilder {
  std::array<KeywordRecord, N> records{};
  std::size_t count = 0;

  constexpr void add(std::string_view field, std::int32_t number) { add(FieldWriter(number).text(field)); }
  constexpr void add(const FieldWriter& writer) {
    if (count == N) throw "more records than the table holds";
    records[count++] = writer.record;
  }
  // Without this test a short table would end in default records that no keyword was written to.
  constexpr std::array<KeywordRecord, N> finished() const {
    if (count != N) throw "fewer records than the table holds";
    return records;
  }
};

// Records must be added in ascending order of number, which an assertion below checks; a new
// keyword goes where its number belongs. Synonyms share a number and may stand next to each other
// in either order.
constexpr std::array<KeywordRecord, kTargetCommandCount> build_target_table() {
  TableBuilder<kTargetCommandCount> t;
  for (std::string_view k : {"_G", "_GO", "_RUN"}) t.add(k, 0);
  t.add("_HGO", 1);
  t.add("_BR", 2);
  t.add("_HLOAD", 4);
  t.add("_LOAD", 4);
  t.add("_GOTIL", 9);
  for (std::string_view k : {"_ST", "_STEP", "_T"}) t.add(k, 10);
  for (std::string_view k : {"_BF", "_FILL", "_BF.B", "_FILL.B"}) t.add(k, 11);
  t.add("_TRACE", 12);
  t.add("_STEPTIL", 13);
  t.add("_SYSTEMDATA", 14);
  t.add("_RESET", 16);
  for (std::string_view k : {"_HST", "_HT", "_HSTEP"}) t.add(k, 17);
  t.add("_LPT1", 21);
  t.add("_LPT2", 22);
  t.add("_LPT3", 23);
  t.add("_GOTILROM", 24);
  t.add("_WATCHDOG", 29);
  t.add("_RESETCORE", 30);
  t.add("_STEPFOR", 34);
  t.add("_HSTEPFOR", 35);
  t.add("_CSTEPFOR", 35);
  t.add("_VERIFY", 36);
  t.add("_NOBR", 40);
  t.add("_TIME", 41);
  t.add("_LOADALL", 42);
  t.add("_PC", 48);
  t.add("_CPSR", 49);
  t.add("_SP", 54);
  // Two spellings share a number here: _R12 and _R12L are both 82. The H forms further down have
  // numbers of their own.
  for (std::int32_t n = 0; n < kRegisterCount; ++n) {
    t.add(FieldWriter(70 + n).text("_R").decimal(n));
    t.add(FieldWriter(70 + n).text("_R").decimal(n).text("L"));
  }
  t.add("_COUNT", 110);
  t.add("_COUNTER", 111);
  t.add("_SERIAL", 140);
  t.add("_SERIALON", 141);
  t.add("_SERIALOFF", 142);
  t.add("_LOADV", 144);
  t.add("_ASCIIF3", 188);
  t.add("_ASCIIF6", 189);
  t.add("_RUNNING", 192);
  t.add("_GOEXIT", 193);
  t.add("_LOAD_BIN", 196);
  t.add("_LOADV_BIN", 197);
  t.add("_R", 200);
  t.add("_BGND_TIME", 201);
  t.add("_QUIET", 208);
  t.add("_IO_DELAY_CNT", 209);
  t.add("_DUMP_TRACE", 211);
  // fill_command tells words and longwords by 212 and 213; the plain and .B spellings have number
  // 11 and fill bytes.
  t.add("_BF.W", 212);
  t.add("_FILL.W", 212);
  t.add("_BF.L", 213);
  t.add("_FILL.L", 213);
  t.add("_SS", 214);
  t.add("VER", 319);
  t.add("VERSION", 319);
  t.add("RESET_DELAY", 320);
  // _R12H becomes 372. These stand apart from the other register keywords because their numbers
  // would break the ascending order there.
  for (std::int32_t n = 0; n < kRegisterCount; ++n)
    t.add(FieldWriter(360 + n).text("_R").decimal(n).text("H"));
  t.add("_CAPTURE", 406);
  t.add("_CAPTUREOFF", 407);
  t.add("_SHOWTRACE", 410);
  t.add("_LPT4", 424);
  t.add("_LPT5", 425);
  t.add("_TEST1", 500);
  t.add("_TEST2", 501);
  t.add("_TEST3", 502);
  // _PCI1 to _PCI6 take 511 to 516, which leaves 517 for the next record.
  for (std::int32_t n = 1; n <= 6; ++n) t.add(FieldWriter(510 + n).text("_PCI").decimal(n));
  t.add("_PCI_DELAY", 517);
  t.add("_LPTADDR", 530);
  t.add("_SYNCH", 552);
  // The commands of the newer devices carry no flag: they match only as typed.
  t.add("CONFIRMUNSECURE", 559);
  t.add("/UNLOCKLMT", 560);
  t.add("SETWATCH", 561);
  t.add("SW", 561);
  t.add("CLEARWATCH", 562);
  t.add("CW", 562);
  t.add("NOWATCH", 563);
  t.add("NW", 563);
  t.add("WAITFORFREEZE", 564);
  t.add("/DEBUGTIMEOUTS", 568);
  // The last record is named again in an assertion below, so a keyword added after it has to be
  // entered there too.
  t.add("RESETTYPE", 569);
  return t.finished();
}

constexpr std::array<KeywordRecord, kUiCommandCount> build_ui_table() {
  TableBuilder<kUiCommandCount> t;
  t.add("_SHOWCODE", 1180);
  // The numbered spellings share 1180 with the plain one, so the record number alone does not tell
  // _SHOWCODE2 from _SHOWCODE.
  for (std::int32_t n = 1; n <= 4; ++n) t.add(FieldWriter(1180).text("_SHOWCODE").decimal(n));
  t.add("_CODE", 1180);
  for (std::int32_t n = 1; n <= 4; ++n) t.add(FieldWriter(1180).text("_CODE").decimal(n));
  t.add("_DASM", 1181);
  t.add("_MACROSTOP", 1182);
  t.add("_VIDEOMODE", 1183);
  for (std::string_view k : {"_SCRIPT", "_MACRO", "_MACS"}) t.add(k, 1184);
  t.add("_LISTON", 1185);
  t.add("_LISTOFF", 1186);
  t.add("_MAP", 1187);
  t.add("_SHOWMAP", 1187);
  t.add("_CLEARSYMBOL", 1188);
  t.add("_NOSYMBOL", 1188);
  t.add("_CLEARMAP", 1189);
  t.add("_NOMAP", 1189);
  t.add("_REM", 1190);
  t.add("_BELL", 1191);
  t.add("_QUIT", 1192);
  t.add("_EXIT", 1192);
  t.add("_HELP", 1193);
  t.add("_VAR.B", 1194);
  t.add("_VAR.W", 1195);
  t.add("_VAR.L", 1196);
  t.add("_VAR.S", 1197);
  t.add("_SYMBOL", 1198);
  t.add("_LOADMAP", 1199);
  t.add("_WHEREIS", 1200);
  t.add("_CLEARVAR", 1201);
  t.add("_INFO", 1202);
  t.add("_EVAL", 1205);
  t.add("_TEST", 1209);
  // Plain _DUMP is the same command number as _DUMP.B, whereas plain _VAR has its own number,
  // 1243, apart from the 1194 of _VAR.B.
  t.add("_DUMP", 1210);
  t.add("_DUMP.B", 1210);
  t.add("_DUMP.W", 1211);
  t.add("_DUMP.L", 1212);
  t.add("_MD", 1213);
  t.add("_SHOW", 1213);
  t.add("_LF", 1214);
  t.add("_LOGFILE", 1214);
  t.add("_MACROSTART", 1215);
  t.add("_MACROEND", 1216);
  t.add("_SHOWPC", 1217);
  for (std::int32_t n = 1; n <= 4; ++n) t.add(FieldWriter(1217).text("_SHOWPC").decimal(n));
  t.add("_LOADDESK", 1220);
  for (std::string_view k : {"_MD1", "_MDF3", "_SHOWF3"}) t.add(k, 1221);
  for (std::string_view k : {"_MD2", "_MDF6", "_SHOWF6"}) t.add(k, 1222);
  t.add("_SYSINFO", 1224);
  t.add("_R", 1225);
  t.add("R", 1225);
  t.add("_UPLOAD_SREC", 1226);
  t.add("_ASM", 1227);
  t.add("_REG", 1228);
  t.add("_STATUS", 1228);
  t.add("VERSION", 1229);
  t.add("VER", 1229);
  t.add("__LFR", 1230);
  t.add("_SAVEDESK", 1231);
  for (std::string_view k : {"_MM", "_MEM", "_MM.B", "_MMB", "_MEM.B"}) t.add(k, 1232);
  for (std::string_view k : {"_MM.W", "_MMW", "_MEM.W"}) t.add(k, 1233);
  for (std::string_view k : {"_MM.L", "_MML", "_MEM.L"}) t.add(k, 1234);
  t.add("_RTVAR.B", 1235);
  t.add("_RTVARB", 1235);
  t.add("_RTVAR.W", 1236);
  t.add("_RTVARW", 1236);
  t.add("_RTVAR.L", 1237);
  t.add("_RTVARL", 1237);
  t.add("_RTVAR.S", 1238);
  t.add("_RTVARS", 1238);
  t.add("_SNAPSHOT", 1239);
  t.add("_COLORS", 1240);
  t.add("_COLOR", 1240);
  t.add("_SOURCEPATH", 1241);
  t.add("_RTCAPTURE", 1242);
  t.add("_VAR", 1243);
  t.add("_RTVAR", 1244);
  t.add("__FINDVAR", 1245);
  t.add("_BETA", 1246);
  t.add("_DEBUG1", 1247);
  t.add("_DEBUGINT", 1248);
  t.add("__TR", 1249);
  t.add("_DELAY", 1250);
  t.add("_HLOADMAP", 1251);
  t.add("_SHOWPOPUP", 1252);
  return t.finished();
}

// Being constexpr, the tables must be evaluated during compilation. A throw reached in a builder
// is not a constant expression, which is how it becomes a build error.
constexpr auto kTargetTable = build_target_table();
constexpr auto kUiTable = build_ui_table();

// Equal neighbours pass, as synonyms need: 212, 212, 213 is accepted, while 213, 212 is refused.
// Both bounds belong to the range.
template <std::size_t N>
constexpr bool numbers_ascend_within(const std::array<KeywordRecord, N>& table, std::int32_t low,
                                     std::int32_t high) {
  for (std::size_t i = 0; i < N; ++i) {
    if (table[i].number < low || table[i].number > high) return false;
    if (i > 0 && table[i].number < table[i - 1].number) return false;
  }
  return true;
}

// Keywords hold no blanks, so equal padded fields are equal keywords. The
// comparison stops at the first difference to stay within every compiler's
// budget for constant evaluation.
constexpr bool same_field(const KeywordRecord& a, const KeywordRecord& b) {
  for (std::size_t k = 0; k < kKeywordFieldWidth; ++k)
    if (a.field[k] != b.field[k]) return false;
  return true;
}

// Compares each pair once, so the work grows with the square of the table size, all of it during
// compilation.
template <std::size_t N>
constexpr bool keywords_are_unique(const std::array<KeywordRecord, N>& table) {
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = i + 1; j < N; ++j)
      if (same_field(table[i], table[j])) return false;
  return true;
}

// The two number ranges do not overlap, so a command number alone tells which table it came from.
static_assert(numbers_ascend_within(kTargetTable, 0, kFirstUiCommand - 1));
static_assert(numbers_ascend_within(kUiTable, kFirstUiCommand, kLastUiCommand));
// Uniqueness holds within one table, not across both: _R, VER and VERSION stand in each, with
// different numbers.
static_assert(keywords_are_unique(kTargetTable) && keywords_are_unique(kUiTable));
// Pins the end of each table, so that a record slipped in or lost at the end is noticed even where
// the count was adjusted to match.
static_assert(kTargetTable[kTargetCommandCount - 1].keyword() == "RESETTYPE");
static_assert(kUiTable[kUiCommandCount - 1].keyword() == "_SHOWPOPUP");

// Stands in for a name when the index is out of range, and has the width of a real padded field,
// so callers get the same length either way.
constexpr std::string_view kBlankField = "                ";
static_assert(kBlankField.size() == kKeywordFieldWidth);

// Indexes count from 1: index 1 gives table[0], and 0 or an index past the end gives blanks. The
// result views constant data and stays valid for the whole run.
std::string_view name_of(std::span<const KeywordRecord> table, std::size_t index) {
  return index >= 1 && index <= table.size() ? table[index - 1].padded_field() : kBlankField;
}

// Counts from 1 like name_of. The separate number for a bad index is needed because 0 is a real
// record number, that of _G, _GO and _RUN.
std::int32_t number_of(std::span<const KeywordRecord> table, std::size_t index) {
  return index >= 1 && index <= table.size() ? table[index - 1].number : kNoSuchRecordNumber;
}

}  // namespace

// The spans refer to the constant tables themselves, so callers may keep them.
std::span<const KeywordRecord> target_command_table() { return kTargetTable; }
std::span<const KeywordRecord> ui_command_table() { return kUiTable; }

std::string_view get_target_command_name(std::size_t index) { return name_of(kTargetTable, index); }
std::int32_t get_target_command_number(std::size_t index) { return number_of(kTargetTable, index); }
std::string_view get_ui_command_name(std::size_t index) { return name_of(kUiTable, index); }
std::int32_t get_ui_command_number(std::size_t index) { return number_of(kUiTable, index); }

}  // namespace kv::command
