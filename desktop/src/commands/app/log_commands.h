// The sync and crash log commands and the JSON form of the log files they
// answer with.
#pragma once

#include "logs/crash_logs.h"
#include "sync/logs.h"
#include "utils/json_fwd.h"

namespace penlore {

void to_json(Json& j, const LogFile& r);

}  // namespace penlore
