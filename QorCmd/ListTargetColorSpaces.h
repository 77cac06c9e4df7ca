// The target colour spaces one job's clip can be rendered to, printed for the user.
#pragma once

#include "QorCmd/Job.h"

namespace QorCmd {

void listTargetColorSpaces(const Job& job);

} // namespace QorCmd
