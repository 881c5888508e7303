#pragma once

#include <QString>

class CameraRequests;
struct CameraRecord;

// Where a speed dome tells its firmware version, and the key of it in the answer.
inline constexpr const char* FIRMWARE_PROPERTIES_PATH =
    "/cgi-bin/admin/param.cgi?action=list&group=Properties";
inline constexpr const char* FIRMWARE_VERSION_KEY = "root.Properties.Firmware.Version=";
inline constexpr int PROPERTIES_TIMEOUT_MS = 3000;

// CGI probes that identify a camera, sent through `requests`. Each builds its URLs from
// GetWebEndpoint of the record, blocks for at most the sum of its request time-outs (each bounds
// its whole request) and returns 0 or a negative result code
// (-1 also when the answer lacks the expected key). A probe writes only into the record it is
// given: callers holding records of the camera list probe a copy and write the results back
// (CameraList::WriteProbeResults). Credentials are written only after the camera accepted them.

// Speed dome: model from "root.Brand.ProdShortName="; hardware version "V1" when none is known.
int QueryBrandModel(CameraRequests& requests, CameraRecord& record, QString& hardwareVersion,
                    QString& model);
// Other cameras: hardware version from ConfigFile.cgi or configfile.dump; the model from
// systemGT.cgi for the 74xR and 36xK families, otherwise the announced model.
int QueryHardwareVersion(CameraRequests& requests, CameraRecord& record, QString& hardwareVersion,
                         QString& model);
// Product name through systemGT.cgi (the nvram form for GM8180 processors).
int QueryProductName(CameraRequests& requests, CameraRecord& record, QString& productName);
// Sets userName, password and cgiReachable when the camera accepts the credentials.
int CheckLogin(CameraRequests& requests, CameraRecord& record, const QString& userName,
               const QString& password);
// As CheckLogin, and reads "root.Properties.Firmware.Version=" into firmwareVersion.
int QueryFirmwareProperties(CameraRequests& requests, CameraRecord& record, const QString& userName,
                            const QString& password);

// The value of `key` (which ends in "=") in a key=value answer: the text after the key up to the
// next line feed, a carriage return included; empty when no line feed follows. False when the
// key is missing.
bool FindKeyValue(const QString& body, const QString& key, QString& value);
