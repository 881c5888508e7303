#pragma once

#include <QStringList>

#include "cli/CommandLine.h"

// "library status|records|tick|untick|download": `arguments` start with the program name,
// followed by what came after "library".
int RunLibraryCommand(const QStringList& arguments, GlobalOptions globals);

// The subcommands, each given its own arguments (program name first).
int RunLibraryStatus(const QStringList& arguments, GlobalOptions globals);
int RunLibraryRecords(const QStringList& arguments, GlobalOptions globals);
int RunLibraryTick(const QStringList& arguments, GlobalOptions globals, bool tick);
int RunLibraryDownload(const QStringList& arguments, GlobalOptions globals);
