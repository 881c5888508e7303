#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// One firmware entry: the image held in the storage folder and the one the catalogue names.
struct FirmwareRecord {
    QString ProductName;
    QString Model;
    QString HWVer;
    QString StoredFWVer;
    QString StoredMD5;
    QString StoredFilename;
    QString LatestFWVer;
    QString LatestMD5;
    QString LatestFilename;
    int32_t Size = 0;
    bool Seen = false;
};

// The records of one catalogue series; a series is identified by its exact name.
struct FirmwareSeries {
    QString Name;
    std::vector<FirmwareRecord> Records;
    bool Checked = false;
    bool Seen = false;
};
