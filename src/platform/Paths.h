#pragma once

#include <QString>

// The shared documents folder of the maker: $XDG_DATA_HOME/Quorvane (~/.local/share/Quorvane).
QString DefaultStorageFolder();
// Folder that holds the program file, with a trailing separator.
QString ExeDirectory();
// The installed data folder (<prefix>/share/firmware-upgrade-tool), with a trailing separator.
QString InstalledDataDirectory();
