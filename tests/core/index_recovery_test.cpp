#include "storage/index/index_recovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <fstream>

#include "file_modes_honoured.h"
#include "index_fixture.h"
#include "storage/index/database_queries.h"
#include "temp_home.h"

namespace penlore {
namespace {

using ::testing::HasSubstr;

// Overwrites `length` bytes of the file at `offset` with `byte`.
void scribble(const std::filesystem::path& path, std::streamoff offset, size_t length, char byte) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  const std::string bytes(length, byte);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class IndexRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = home_.data_dir();
    testing::write_fixture(root_);
    previous_ = spdlog::default_logger();
    reset_log();
    // A built index, all of it in the main file once the connection closes.
    ASSERT_TRUE(search_documents(root_, "fox", "all", 10).ok());
  }
  void TearDown() override { spdlog::set_default_logger(previous_); }

  void reset_log() {
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink_));
  }
  std::string log() const {
    std::string text;
    for (const auto& line : sink_->last_formatted()) text += line;
    return text;
  }
  std::vector<std::string> integrity() {
    auto db = open_index(root_);
    if (!db.ok()) return {db.error()};
    return testing::query_rows(*db, "PRAGMA integrity_check");
  }

  testing::TempHome home_;
  std::filesystem::path root_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

TEST_F(IndexRecoveryTest, DamagedIndexIsRebuiltOnceAndLogged) {
  struct Damage {
    const char* name;
    std::streamoff offset;
    size_t length;
  };
  // The file header (found on opening) and every page after the schema's
  // (found by the first query that reads them).
  const Damage damages[] = {{"header", 0, 100}, {"pages", 4096, 1 << 20}};
  for (const auto& damage : damages) {
    const auto size = std::filesystem::file_size(index_db_path(root_));
    scribble(index_db_path(root_), damage.offset,
             std::min<size_t>(damage.length, size - static_cast<size_t>(damage.offset)), '\x5a');
    reset_log();

    auto hits = search_documents(root_, "fox", "all", 10);
    ASSERT_TRUE(hits.ok()) << damage.name << ": " << hits.error();
    ASSERT_EQ(hits->size(), 2u) << damage.name;
    EXPECT_EQ(integrity(), std::vector<std::string>{"ok"}) << damage.name;
    EXPECT_THAT(log(), HasSubstr("is damaged")) << damage.name;
    EXPECT_THAT(log(), HasSubstr("rebuilt: 5 files indexed")) << damage.name;
  }
}

TEST_F(IndexRecoveryTest, OtherFailuresLeaveTheIndexAlone) {
  // The reindex fails on a row it cannot write: no damage of the index.
  {
    auto db = open_index(root_);
    ASSERT_TRUE(db.ok());
    testing::refuse_row_of(*db, "failing.md", "disk full");
  }
  testing::write_file(root_ / "notes/manual/failing.md", "# Failing\n");
  auto hits = search_documents(root_, "fox", "all", 10);
  ASSERT_FALSE(hits.ok());
  EXPECT_EQ(hits.error(), "disk full");
  EXPECT_THAT(log(), ::testing::Not(HasSubstr("damaged")));
}

TEST_F(IndexRecoveryTest, AFailingRebuildReturnsItsError) {
  scribble(index_db_path(root_), 0, 100, '\x5a');
  // The rebuild's new file cannot be made beside the damaged one.
  testing::honour_file_modes();
  const auto folder = index_db_path(root_).parent_path();
  ::chmod(folder.c_str(), 0555);
  auto hits = search_documents(root_, "fox", "all", 10);
  ::chmod(folder.c_str(), 0755);
  ASSERT_FALSE(hits.ok());
  EXPECT_THAT(log(), HasSubstr("rebuilding the search index"));
  EXPECT_THAT(log(), HasSubstr("failed"));
}

}  // namespace
}  // namespace penlore
