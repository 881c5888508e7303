#pragma once

#include <QList>
#include <QStringList>

#include "discovery/CameraAddress.h"

#include "cli/CommandLine.h"

// "scan", "upgrade" and "cameras": `arguments` start with the program name, followed by what came after the
// command's name.
int RunScanCommand(const QStringList& arguments, GlobalOptions globals);
int RunUpgradeCommand(const QStringList& arguments, GlobalOptions globals);
// "cameras": what the tool keeps about cameras ("cameras trust MAC").
int RunCamerasCommand(const QStringList& arguments, GlobalOptions globals);

// The search options scan and upgrade share.
struct SearchOptions {
    int seconds = 0;
    QString adapters;
    QList<CameraAddress> addresses;  // --address, --address-file
};
void AddSearchOptions(CommandParser& command);
// Reads them into `options`; false after printing a usage error (`status` is set then).
bool ReadSearchOptions(CommandParser& command, SearchOptions& options, int& status);
