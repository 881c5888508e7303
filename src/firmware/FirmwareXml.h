#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "firmware/FirmwareRecord.h"

// The attributes of one entry of the store file or the catalogue; a missing attribute reads as
// empty text, "Checked" as "0".
struct FirmwareEntry {
    QString Series;
    QString ProductName;
    QString Model;
    QString HWVer;
    QString FWVer;
    QString Filename;
    QString MD5;
    QString Size;
    QString Checked = QStringLiteral("0");
};

// A deque: 200,000 entries grow without a doubled copy of the list, and the catalogue merge frees
// them from the front as it goes.
using FirmwareEntries = std::deque<FirmwareEntry>;

// Collects the children of the document element whose name contains "Firmware" (any letter
// case), in document order. False, with nothing collected, when the text is not well-formed or
// has no document element. External entities are never resolved.
// The text form is used for the catalogue (already decoded), the byte form for the store file
// (its encoding declaration applies).
// A set `cancel` flag ends the parse early with false. `rootName`, when given, receives the name
// of the document element.
bool ParseFirmwareEntries(const QString& text, FirmwareEntries& entries,
                          const std::atomic<bool>* cancel = nullptr, QString* rootName = nullptr);
bool ParseFirmwareEntries(const QByteArray& bytes, FirmwareEntries& entries);

// The store file "firmware.xml" as UTF-8 bytes: CR LF line ends, one line per record that holds
// an image, attribute values escaped, "</Firmwares>" without a line end.
QByteArray FormatStore(const std::vector<FirmwareSeries>& series);

// The "Size" attribute: the value of its leading decimal digits, 0 when it has none (so "-1" and
// junk read as 0), at most the largest 32-bit size.
int32_t SizeValue(const QString& text);
