#pragma once

// Exit statuses of firmware-upgrade-cli.
enum ExitStatus : int {
    ExitOk = 0,             // everything asked for succeeded
    ExitFailed = 1,         // the work ran and something did not succeed
    ExitUsage = 2,          // bad input; nothing was started or changed
    ExitInterrupted = 130,  // stopped by Ctrl-C (or SIGTERM)
};
