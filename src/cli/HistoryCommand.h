#pragma once

#include <QStringList>

#include "cli/CommandLine.h"

// "history": `arguments` start with the program name, followed by what came after "history".
int RunHistoryCommand(const QStringList& arguments, GlobalOptions globals);
