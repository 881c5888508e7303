#pragma once

#include <QStringList>

#include "cli/CommandLine.h"

// "config set-server URL": `arguments` start with the program name, followed by what came after
// "config".
int RunConfigCommand(const QStringList& arguments, GlobalOptions globals);
