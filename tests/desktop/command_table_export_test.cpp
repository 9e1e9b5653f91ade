// The export of the desktop's command tables (the application's commands and
// the shell's components), tests/cases/desktop-commands.json, against which
// the front end checks the commands it calls (web/src/bridge/commands.ts).
#include <fstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/command_rows.h"
#include "platform/shell_requests.h"

namespace penlore {
namespace {

nlohmann::json rows_of(const CommandTable& table) {
  nlohmann::json rows = nlohmann::json::array();
  for (const std::string& name : table.names()) {
    const CommandRow* row = table.find(name);
    rows.push_back({{"name", name}, {"mode", row->mode == CommandMode::quick ? "quick" : "long"}});
  }
  return rows;
}

TEST(CommandTableExport, TheCaseTableIsTheTablesExport) {
  std::ifstream in(std::string(PENLORE_TEST_CASES_DIR) + "/desktop-commands.json");
  ASSERT_TRUE(in) << "missing table of cases";
  const auto exported = nlohmann::json::parse(in);
  for (const auto& [key, table] : {std::pair{"commands", &command_table()},
                                   std::pair{"components", &component_table()}}) {
    const nlohmann::json rows = rows_of(*table);
    EXPECT_EQ(exported.at(key), rows)
        << "tests/cases/desktop-commands.json \"" << key << "\" should be:\n"
        << rows.dump(2);
  }
}

}  // namespace
}  // namespace penlore
