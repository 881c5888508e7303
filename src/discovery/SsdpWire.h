#pragma once

#include <QString>

struct CameraRecord;
struct ReplyBuffer;

// SSDP search requests, the LOCATION of an answer and the few elements of a device description
// that identify a camera. The description is read as text, never parsed as XML.
namespace SsdpWire {

inline constexpr const char* GROUP_ADDRESS = "239.255.255.250";
inline constexpr int REMOTE_PORT = 1900;
extern const char* const REQUESTS[2];

// Writes request `index` (0 or 1) and its zero byte; returns 98 or 130, or 0 when the index is
// unknown or the buffer too small.
int BuildRequest(int index, char* buffer, int capacity);
// Takes the value of "LOCATION:" or, failing that, "Location:" (exact spelling) from a datagram
// read up to its first zero byte. False when neither header exists or the value does not fit the
// reply buffer.
bool ExtractLocation(const char* data, int length, ReplyBuffer& reply);
// Last "-"-separated part of a UDN written as ":"-joined pairs; letter case kept.
QString MacFromUdn(const QString& udn);

enum class Verdict { Candidate, Drop };
// Fills the record from a description; Candidate when every element is present, the device is
// neither a router nor a recorder and its presentationURL is an absolute http(s) URL. The maker
// filter and the probes are the caller's.
Verdict BuildRecord(const QString& description, CameraRecord& record);

}  // namespace SsdpWire
