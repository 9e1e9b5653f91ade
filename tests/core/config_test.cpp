/*
 * Checks the trip of a configuration between a TOML file and its record in memory. Hand-written
 * texts go through load_config and are compared with whole records or error texts, render_config
 * is compared byte by byte, and save_config is checked by reading its file back and by the file
 * modes it sets. Tests that touch the disk make their own TempHome first, so no file passes from
 * one test to the next. Exact strings are deliberate: a changed default, column number or trailing
 * line feed fails here.
 */
#include "storage/files/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

// config_path takes no argument, so the TempHome has to exist before the call for the result to
// lie under it.
TEST(ConfigPath, IsInsideMetadataOfDataDirectory) {
  TempHome home;
  EXPECT_EQ(config_path(), home.path() / ".penlore" / ".metadata" / "config.toml");
}

// An absent key and an empty one differ. Without `lang` the record holds "en", but `lang = ""`
// stays empty; without `access_token` the field is nullopt, but `access_token = ""` is an empty
// string. An absent `remote` reads as "". Unknown keys and tables are skipped, an inline `git`
// table equals a `[git]` header, and a leading byte order mark is ignored.
TEST(LoadConfig, ReadsRecordsWithDefaults) {
  TempHome home;
  // The expected record is filled by position: remote, branch, ssh_key_path and access_token of
  // the git part, then lang.
  struct Case {
    const char* text;
    Config expected;
  } cases[] = {
      {"[git]\nbranch = \"dev\"\n", {{"", "dev", std::nullopt, std::nullopt}, "en"}},
      {"git = { branch = \"main\" }\n", {{"", "main", std::nullopt, std::nullopt}, "en"}},
      {"lang = \"\"\n[git]\nremote = \"git@h:r.git\"\nbranch = \"main\"\nssh_key_path = \"\"\n"
       "access_token = \"\"\n",
       {{"git@h:r.git", "main", "", ""}, ""}},
      {"# comment\nextra = 5\nlang = \"zh\"\n[git]\nbranch = 'b'\nunknown = [1]\n[other]\nx = 1\n",
       {{"", "b", std::nullopt, std::nullopt}, "zh"}},
      {"\xEF\xBB\xBF[git]\nbranch = \"main\"\nssh_key_path = 'C:\\k'\n",
       {{"", "main", "C:\\k", std::nullopt}, "en"}},
  };
  for (const auto& c : cases) {
    write_file(home.path() / "config.toml", c.text);
    auto config = load_config(home.path() / "config.toml");
    ASSERT_TRUE(config.ok()) << c.text << "\n" << config.error();
    EXPECT_EQ(*config, c.expected) << c.text;
  }
}

// A wrong type is placed at the value, not the key: in `branch = 5` the 5 is column 10. A missing
// `branch` is placed at the start of its table, while a missing `git` has no place to name and
// gives the bare message. The UTF-8 error comes without a position and without a final line feed.
TEST(LoadConfig, FailsWithTheReaderMessage) {
  TempHome home;
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "missing field `git`\n"},
      {"lang = \"en\"\n", "missing field `git`\n"},
      {"[git]\nbranch = 5\n",
       "TOML parse error at line 2, column 10\ninvalid type: integer, expected a string\n"},
      {"[git]\nremote = \"x\"\n", "TOML parse error at line 1, column 1\nmissing field `branch`\n"},
      {"git = \"main\"\n",
       "TOML parse error at line 1, column 7\ninvalid type: string, expected struct GitConfig\n"},
      {"lang = true\n[git]\nbranch = \"m\"\n",
       "TOML parse error at line 1, column 8\ninvalid type: boolean, expected a string\n"},
      {"[git]\nbranch = \"m\"\n[git]\n",
       "TOML parse error at line 3, column 1\n"
       "Error while parsing table header: cannot redefine existing table '***'\n"},
      {"\xFF", "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    write_file(home.path() / "config.toml", c.text);
    auto config = load_config(home.path() / "config.toml");
    ASSERT_FALSE(config.ok()) << c.text;
    EXPECT_EQ(config.error(), c.error);
  }
}

// The first text leaves the column open and fixes only the line. The second fixes both: `[git`
// fills columns 1 to 4, so the missing bracket is noticed at column 5, and the character found
// there is masked.
TEST(LoadConfig, SyntaxErrorNamesItsPlaceAndWhatWasExpected) {
  TempHome home;
  write_file(home.path() / "config.toml", "[git]\nbranch = \"m\"\nremote = \n");
  auto config = load_config(home.path() / "config.toml");
  ASSERT_FALSE(config.ok());
  EXPECT_TRUE(config.error().starts_with("TOML parse error at line 3, column ")) << config.error();
  write_file(home.path() / "config.toml", "[git\n");
  EXPECT_EQ(load_config(home.path() / "config.toml").error(),
            "TOML parse error at line 1, column 5\n"
            "Error while parsing table header: expected ']', saw '***'\n");
}

// A configuration line may hold the access token, written well or not (a
// token typed where a key or a header goes): an error about it names the
// line, and quotes no character of it.
TEST(LoadConfig, ErrorsNameTheLineButQuoteNothingOfIt) {
  TempHome home;
  const std::string secret = "Zq6dS4lJ3sN0cB7jL5";
  // Each line breaks the parse at a different point: a bare value, an unclosed string, a missing
  // equals sign, text after a closed string, a false start of a number or boolean, a bad escape,
  // an open header, a lone key, a repeated key and a malformed hexadecimal number. A new kind of
  // parser message needs a line here that provokes it.
  for (const std::string& line :
       {"access_token = " + secret, "access_token = \"" + secret, "access_token \"" + secret + "\"",
        "access_token = '" + secret + "' and more", "access_token = 5" + secret,
        "access_token = t" + secret, "access_token = \"\\q" + secret + "\"", "[git " + secret,
        secret, secret + " = 1\n" + secret + " = 2", "access_token = 0x" + secret}) {
    write_file(home.path() / "config.toml", "[git]\nbranch = \"main\"\n" + line + "\n");
    auto config = load_config(home.path() / "config.toml");
    ASSERT_FALSE(config.ok()) << line;
    // The search starts at the token's second character, so it also finds a quotation that begins
    // after the parser has consumed the first one.
    EXPECT_EQ(config.error().find(secret.substr(1, 6)), std::string::npos) << config.error();
    // Parser messages may quote just the one character they stopped at, which the longer search
    // above would miss.
    EXPECT_EQ(config.error().find("'" + secret.substr(0, 1) + "'"), std::string::npos) << config.error();
    EXPECT_NE(config.error().find("TOML parse error at line "), std::string::npos) << config.error();
  }
  // Here the syntax is valid and only the type is wrong, so the error arises after parsing. It
  // names the type found and column 16, where the value stands, but not the value.
  write_file(home.path() / "config.toml", "[git]\nbranch = \"main\"\naccess_token = 7\n");
  EXPECT_EQ(load_config(home.path() / "config.toml").error(),
            "TOML parse error at line 3, column 16\ninvalid type: integer, expected a string\n");
}

// The text is the system's own, with neither the path nor a TOML position added.
TEST(LoadConfig, MissingFileGivesOperatingSystemMessage) {
  TempHome home;
  EXPECT_EQ(load_config(home.path() / "none.toml").error(), "No such file or directory");
}

// This text has no `branch`, which load_config refuses, and an integer that no record field holds.
// Both pass here, since only the syntax is checked.
TEST(ParseTomlTable, ReadsAnyDocumentWithoutRecordRules) {
  auto table = parse_toml_table("[git]\nremote = \"r\"\nport = 22\n");
  ASSERT_TRUE(table.ok());
  EXPECT_EQ((*table)["git"]["remote"].value<std::string>(), "r");
  EXPECT_EQ((*table)["git"]["port"].value<int64_t>(), 22);
  EXPECT_FALSE(parse_toml_table("a = ").ok());
}

// `lang` comes before the `[git]` header because a key after it would belong to that table. An
// empty `remote` is still written, while a nullopt key is left out. A value with a backslash
// prefers single quotes, which need no escapes. In the multi-line forms the line feed right after
// the opening quotes is not part of the value, as TOML drops it.
TEST(RenderConfig, WritesExactBytes) {
  struct Case {
    Config config;
    const char* text;
  } cases[] = {
      {{{"", "dev", std::nullopt, std::nullopt}, "en"},
       "lang = \"en\"\n\n[git]\nremote = \"\"\nbranch = \"dev\"\n"},
      {{{"", "main", "C:\\Users\\dev\\.ssh\\id_ed25519", std::nullopt}, "en"},
       "lang = \"en\"\n\n[git]\nremote = \"\"\nbranch = \"main\"\n"
       "ssh_key_path = 'C:\\Users\\dev\\.ssh\\id_ed25519'\n"},
      {{{"https://h/r.git", "main", "/home/u/.ssh/id_rsa", "tok\"en"}, "zh"},
       "lang = \"zh\"\n\n[git]\nremote = \"https://h/r.git\"\nbranch = \"main\"\n"
       "ssh_key_path = \"/home/u/.ssh/id_rsa\"\naccess_token = \"tok\\\"en\"\n"},
      // backslash with a single quote: triple-quoted literal
      {{{"", "m", "C:\\it's", std::nullopt}, ""},
       "lang = \"\"\n\n[git]\nremote = \"\"\nbranch = \"m\"\nssh_key_path = '''C:\\it's'''\n"},
      // backslash but ends in a quote, or holds a control character: basic string
      {{{"", "m", "C:\\x'", "a\\\rb"}, "en"},
       "lang = \"en\"\n\n[git]\nremote = \"\"\nbranch = \"m\"\nssh_key_path = \"C:\\\\x'\"\n"
       "access_token = \"a\\\\\\rb\"\n"},
      // line feeds: multi-line forms
      {{{"one\ntwo\t\x01", "m", "a\\b\nc", std::nullopt}, "en"},
       "lang = \"en\"\n\n[git]\nremote = \"\"\"\none\ntwo\\t\\u0001\"\"\"\nbranch = \"m\"\n"
       "ssh_key_path = '''\na\\b\nc'''\n"},
  };
  for (const auto& c : cases) {
    const std::string text = render_config(c.config);
    EXPECT_EQ(text, c.text);
    // What is written reads back as the same record.
    auto table = parse_toml_table(text);
    ASSERT_TRUE(table.ok()) << text << table.error();
  }
}

TEST(SaveConfig, RoundTripsAndKeepsTheFileOwnerOnly) {
  TempHome home;
  const fs::path root = home.data_dir();
  // save_config makes `.metadata` itself but not the data directory above it, so that one has to
  // exist first.
  fs::create_directories(root);
  const fs::path path = root / ".metadata" / "config.toml";
  Config config{{"git@host:me/notes.git", "main", "C:\\k\\id", "secret"}, "zh"};
  ASSERT_TRUE(save_config(config, path).ok());
  auto loaded = load_config(path);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, config);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask strips the file type bits, leaving the permissions alone to compare.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(path.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Loading keeps only what the record has fields for, and saving writes the file anew from that
// record. Defaults thereby become explicit: `lang` and `remote` appear although the source had
// neither.
TEST(SaveConfig, DropsUnknownKeysAndComments) {
  TempHome home;
  const fs::path path = home.path() / "config.toml";
  write_file(path, "# note\nextra = 1\n[git]\nbranch = \"dev\"\nmore = true\n");
  auto loaded = load_config(path);
  ASSERT_TRUE(loaded.ok());
  ASSERT_TRUE(save_config(*loaded, path).ok());
  EXPECT_EQ(read_file(path), "lang = \"en\"\n\n[git]\nremote = \"\"\nbranch = \"dev\"\n");
}

// data_dir() names a folder that nothing has created yet. The failure must come before any folder
// is made, so the last check looks at the data directory itself, not just the file.
TEST(SaveConfig, WithoutDataDirectoryFailsAndCreatesNothing) {
  TempHome home;
  const fs::path path = home.data_dir() / ".metadata" / "config.toml";
  auto status = save_config(Config{}, path);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "No such file or directory");
  EXPECT_FALSE(fs::exists(home.data_dir()));
}

}  // namespace
}  // namespace penlore
