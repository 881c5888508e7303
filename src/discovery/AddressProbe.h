#pragma once

#include <QString>
#include <functional>

struct CameraAddress;
struct CameraRecord;

// Where the maker's cameras serve their UPnP device description.
inline constexpr const char* DEVICE_DESCRIPTION_PATH = "/description.xml";

enum class AddressProbeOutcome {
    Camera,      // one of the maker's cameras; the record is filled
    NotACamera,  // something answered, but its description is not one of the maker's cameras
    NoAnswer,    // no device description came: nothing answered, or not with a description
};

// Fetches a device description (a GET, as the UPnP search does); returns a result code.
using DescriptionFetch = std::function<int(const QString& url, QString& text)>;
// The UPnP search's fetch: HttpGetText with its time-out.
int FetchDescription(const QString& url, QString& text);

// Identifies the camera at `address` as the UPnP search identifies the cameras it finds: the
// device description through `fetchDescription`, the maker filter `isMaker` on its
// manufacturer, then `logIn` on the record (which then holds the MAC address). Only the
// description request goes to a device that does not describe itself as one of the maker's
// cameras. The record's host, scheme and port are the
// address's: that is where the camera answered, whatever its description says.
AddressProbeOutcome ProbeCameraAddress(const DescriptionFetch& fetchDescription,
                                       const CameraAddress& address,
                                       const std::function<bool(const QString&)>& isMaker,
                                       const std::function<void(CameraRecord&)>& logIn,
                                       CameraRecord& record);
