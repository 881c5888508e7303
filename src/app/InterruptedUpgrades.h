#pragma once

#include <QString>

class UpgradeHistoryFile;

// After a crash or a kill: a run keeps a lock file while it has cameras in the upgrade engine,
// and a program that ends normally records its unfinished cameras itself. So a lock file whose
// owner is gone marks a run that was cut short: each of its cameras that has a "started" record
// and no end record gets an "interrupted" record with the last step it reached, and the lock file
// goes. Runs of a program still running are left alone; without such lock files nothing is read.
// Returns the number of records written.
int RecordInterruptedUpgrades(UpgradeHistoryFile& file, const QString& storageFolder);
