#pragma once

#include <QCommandLineOption>
#include <optional>

#include "cli/CliSettings.h"

class StorageFolderLock;

// "--no-wait" of the commands that write the library.
QCommandLineOption NoWaitOption();

// Takes the storage folder's writer lock for a command that writes the library. While another
// program holds it, says so once and waits; with `wait` false says so and gives ExitFailed.
// ExitInterrupted when Ctrl-C comes while it waits. Nothing when the command may go on (also
// when no lock can be made in the folder: the store then cannot be written either).
std::optional<int> LockLibrary(StorageFolderLock& lock, const CliSettings& settings, bool wait);
