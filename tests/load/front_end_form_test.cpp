// The forms of the front end a library chooses: the debug library's, which
// announces the detected format and misses a register-name file aloud, and
// a quiet one with its own S-record patterns in the file filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/dbinfo/per_core.h"
#include "kv/host_settings.h"
#include "kv/load/load_front_end.h"
#include "kv/load/load_front_end_form.h"
#include "load_fixture.h"

namespace kv::load::testing {
namespace {

// The patterns after the bar also go into the filter's combined first entry, so "*.phy;*.s19" must
// show up twice in the quiet case below.
ShortStr255 own_srecord_description() { return "S-RECORD Object File | *.phy;*.s19"; }

const LoadFrontEndForm kQuietForm{.announce_detected_format = false,
                                  .check_register_file = false,
                                  .srecord_description = &own_srecord_description};

// A null form means a default-constructed LoadFrontEndForm, the debug library's; filter_start is
// compared as a prefix of the whole filter.
struct FormCase {
  const char* what;
  const LoadFrontEndForm* form;
  bool announces;
  const char* filter_start;
};
// GoogleTest calls this to name the parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const FormCase& c, std::ostream* out) { *out << c.what; }

class FrontEndForm : public LoadFixture, public ::testing::WithParamInterface<FormCase> {};

TEST_P(FrontEndForm, TheFormDecidesTheLinesAndTheFilter) {
  const FormCase& c = GetParam();
  const LoadFrontEndForm defaults;
  // Named, so that the form stays in place until the test ends and covers both the load and the
  // filter check.
  const ScopedLoadFrontEndForm form(c.form != nullptr ? *c.form : defaults);
  const kv::testing::TempDir support;  // no "IEEE695.INI" in it
  ASSERT_TRUE(set_support_folder_override(support.path()));
  sandbox.host.clear_output();
  const std::string path = write("prog.s19", lines({srecord(1, 0x100, {1, 2, 3}), "S9030000FC"}));
  ASSERT_TRUE(load_file_data(path, load_type::Load_object)) << output_text();
  EXPECT_EQ(object_image(), image_of(0x100, {1, 2, 3}));

  // The exact comparison makes an empty list a check of its own: the quiet form may write no line
  // at all. In the other case the missed register file is reported before the detected format.
  std::vector<std::string> expected;
  if (c.announces) {
    expected = {"Error loading register enumerations. Could not find IEEE695.INI",
                path + " detected as file type 'S-RECORD/Kelvane-MAP'."};
  }
  EXPECT_EQ(output(), expected);
  const std::string& filter = dbinfo::get_load_file_filter();
  EXPECT_TRUE(filter.starts_with(c.filter_start)) << filter;
  EXPECT_TRUE(filter.ends_with("|Intel Hexadecimal | *.hex|All Files (*.*)|*.*")) << filter;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FrontEndForm,
    ::testing::Values(
        FormCase{"the debug library's", nullptr, true,
                 "All Debug/Object Files | *.map;*.s19;*.s;*.srec;*.695;"},
        FormCase{"a quiet one", &kQuietForm, false,
                 "All Debug/Object Files | *.phy;*.s19;*.695;*.elf;*.abs;*.bin;*.out;*.afx;*.dbg;*.hex|"
                 "S-RECORD Object File | *.phy;*.s19|IEEE-695 Object/Debug | *.695|"}));

}  // namespace
}  // namespace kv::load::testing
