#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/batch/ProgressLine.h"

namespace batch {

// Exit codes of the batch command.
enum ExitCode : int {
    kExitCompleted = 0,  // the job completed and saved the target
    kExitFailed = 1,     // no worksheet selected, or the job failed
    kExitUsage = 2,      // the command line was wrong
};

// The time now, for the progress line's clock.
std::chrono::steady_clock::time_point SteadyNow();

// Runs the merge job headless from a command line (args without the program name). Prints
// every message of the job on its own line to out (a dry run: what it found instead), the
// failure's own reason to err, and the progress to err in the given style.
int RunBatchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    ProgressStyle progressStyle, Clock clock = SteadyNow);

std::string BatchUsage();

}  // namespace batch
