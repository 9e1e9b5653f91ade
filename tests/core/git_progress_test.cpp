// git's progress records are read for their counts and kept out of the text
// that failures are read from.
#include "sync/git/git_progress.h"

#include <gtest/gtest.h>

#include <string>

namespace penlore {
namespace {

TEST(GitProgress, ACountIsReadFromAProgressRecordOnly) {
  struct Case {
    const char* record;
    std::optional<GitCount> count;
  };
  const Case cases[] = {
      {"Receiving objects:  45% (20700/46000), 12.00 MiB | 2.00 MiB/s", GitCount{20700, 46000}},
      {"Receiving objects: 100% (3/3), 281 bytes | 281.00 KiB/s, done.", GitCount{3, 3}},
      {"remote: Counting objects:   7% (1/14)   ", GitCount{1, 14}},
      {"Empfange Objekte:  50% (1/2)", GitCount{1, 2}},
      {"Writing objects: 100% (401/401), 1.2 MiB | 4.00 KiB/s, done.", GitCount{401, 401}},
      // Counting without a total, and lines that are no progress.
      {"Enumerating objects: 1234, done.", std::nullopt},
      {"fatal: unable to access 'https://h/r.git/': The requested URL returned error: 403", std::nullopt},
      {"remote: 404: not found", std::nullopt},
      {"error: failed to push some refs to 'origin'", std::nullopt},
      {"Receiving objects: 45% of it", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    const std::optional<GitCount> count = git_progress_count(c.record);
    ASSERT_EQ(count.has_value(), c.count.has_value());
    if (count) {
      EXPECT_EQ(count->done, c.count->done);
      EXPECT_EQ(count->total, c.count->total);
    }
  }
}

// What git writes with --progress, less the progress, is what it writes
// without: a refused push keeps its cause and none of the counts that would
// read as another one (401, 403); ssh's lines ended by "\r\n" and a
// server's ended by "\r" stay, as lines.
TEST(GitProgress, TheFailureTextIsWhatGitWritesWithoutProgress) {
  const std::string with_progress =
      "Enumerating objects: 5, done.\n"
      "Counting objects:  20% (1/5)\rCounting objects: 100% (5/5)\rCounting objects: 100% (5/5), done.\n"
      "Delta compression using up to 8 threads\n"
      "Compressing objects: 100% (2/2), done.\n"
      "Writing objects:  50% (201/401)\rWriting objects: 100% (401/401), 403.00 KiB | 1.00 MiB/s, done.\n"
      "Total 401 (delta 403), reused 0 (delta 0), pack-reused 0\n"
      "remote: Resolving deltas: 100% (2/2), done.\n"
      "To ssh://host/r.git\n"
      " ! [rejected]        main -> main (fetch first)\n"
      "error: failed to push some refs to 'ssh://host/r.git'\n"
      "Timeout, server host not responding.\r\n"
      "remote: error: GH006: Protected branch update failed.\r"
      "hint: Updates were rejected because the remote contains work";
  EXPECT_EQ(without_git_progress(with_progress),
            "To ssh://host/r.git\n"
            " ! [rejected]        main -> main (fetch first)\n"
            "error: failed to push some refs to 'ssh://host/r.git'\n"
            "Timeout, server host not responding.\n"
            "remote: error: GH006: Protected branch update failed.\n"
            "hint: Updates were rejected because the remote contains work");
  EXPECT_EQ(without_git_progress("fatal: the remote end hung up unexpectedly\n"),
            "fatal: the remote end hung up unexpectedly\n");
}

}  // namespace
}  // namespace penlore
