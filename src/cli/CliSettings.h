#pragma once

#include <QString>

#include "cli/CommandLine.h"
#include "discovery/CameraCredentials.h"

// What a command runs with: the settings of the window, with the command line's overrides.
struct CliSettings {
    QString storageFolder;  // absolute
    QString serverUrl;
    QString serverUrlLocation;  // the file where "URL" is set
    QString caBundle;
    QString searchAdapters;
    CameraCredentials cameraCredentials;
    int languageId = 9;
};

// Reads the settings (and the default camera credentials), applies the overrides and checks that
// the storage folder can be used. False with a message when something cannot be used; nothing
// has been changed then.
bool ResolveSettings(const GlobalOptions& options, CliSettings& settings, QString& error);

// Why the catalogue could not be fetched (`result` is the fetch's error): no server set, with how
// to set one, or the server and the error.
QString CatalogueFetchFailure(const CliSettings& settings, int result);

// ResolveSettings with the global options of every level up to `parser`; prints the error and
// sets `status` to ExitUsage when the settings cannot be used.
bool PrepareSettings(const CommandParser& parser, GlobalOptions& globals, CliSettings& out,
                     int& status);
