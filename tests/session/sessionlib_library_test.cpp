// The deliverable as a host loads it: by path, with RTLD_LOCAL, exporting
// only names of its version script.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>

namespace {

// Takes the lines that are indented and hold a single identifier with a semicolon, such as "
// read_bytes;". A label like "global:" or a wildcard like "*;" does not match.
std::set<std::string> version_script_names() {
  std::ifstream map(KV_SESSIONLIB_MAP);
  std::set<std::string> names;
  const std::regex name_line(R"(^\s+([A-Za-z_][A-Za-z0-9_]*);\s*$)");
  std::smatch match;
  for (std::string line; std::getline(map, line);)
    if (std::regex_match(line, match, name_line)) names.insert(match[1]);
  return names;
}

std::set<std::string> defined_dynamic_names() {
  std::set<std::string> names;
  const std::string command = std::string("nm -D --defined-only ") + KV_SESSIONLIB;
  // The pointer closes the pipe through pclose on return. If popen fails it is null, the loop is
  // skipped and the empty set trips the caller's ASSERT_FALSE.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  char line[512];
  while (pipe && std::fgets(line, sizeof line, pipe.get())) {
    std::string text(line);
    const auto last_blank = text.find_last_of(' ');
    // The name is what follows the last blank of a line of nm. Without a blank, npos + 1 wraps to
    // 0 and the whole line is taken.
    std::string name = text.substr(last_blank + 1);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    names.insert(name);
  }
  return names;
}

TEST(SessionLibrary, ExportsOnlyTheVersionScriptsNames) {
  const std::set<std::string> script = version_script_names();
  // The fixed count shows that the pattern found the names; it has to change along with the
  // version script.
  EXPECT_EQ(script.size(), 54u);
  const std::set<std::string> defined = defined_dynamic_names();
  ASSERT_FALSE(defined.empty());
  // The check runs one way: a name in the script that the library does not define passes, except
  // for those listed below.
  for (const std::string& name : defined) EXPECT_TRUE(script.count(name)) << name;
  for (const char* name : {"create_session", "read_bytes", "get_register", "set_breakpoint", "target_resume",
                           "get_target_state", "special_features"})
    EXPECT_TRUE(defined.count(name)) << name;
}

TEST(SessionLibrary, LoadsLocallyAndAnswersBeforeStartUp) {
  void* library = dlopen(KV_SESSIONLIB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto create_session = reinterpret_cast<std::uint32_t (*)()>(dlsym(library, "create_session"));
  auto get_register =
      reinterpret_cast<std::uint8_t (*)(std::uint32_t, std::uint32_t*)>(dlsym(library, "get_register"));
  ASSERT_NE(create_session, nullptr);
  ASSERT_NE(get_register, nullptr);
  EXPECT_EQ(create_session(), 201u);
  // Each call gives the next number.
  EXPECT_EQ(create_session(), 202u);
  std::uint32_t value = 0;
  // No init_interface has been called, so the register read has to answer 0 without a target.
  EXPECT_EQ(get_register(15, &value), 0);
  EXPECT_EQ(dlclose(library), 0);
}

}  // namespace
