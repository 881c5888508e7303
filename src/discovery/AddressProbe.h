#pragma once

#include <QString>
#include <functional>

class CameraRequests;
struct CameraAddress;
struct CameraCredentials;
struct CameraRecord;

// Where the maker's cameras serve their UPnP device description.
inline constexpr const char* DEVICE_DESCRIPTION_PATH = "/description.xml";

enum class AddressProbeOutcome {
    Camera,      // one of the maker's cameras; the record is filled
    NotACamera,  // something answered, but its description is not one of the maker's cameras
    NoAnswer,    // nothing answered over the address's scheme and port within the time-out
};

// Identifies the camera at `address` as the UPnP search identifies the cameras it finds: the
// device description (the search's time-out), the maker filter `isMaker` on its manufacturer,
// then the login with `defaults`. Only the description request goes to a device that does not
// describe itself as one of the maker's cameras. The record's host, scheme and port are the
// address's: that is where the camera answered, whatever its description says.
AddressProbeOutcome ProbeCameraAddress(CameraRequests& requests, const CameraAddress& address,
                                       const CameraCredentials& defaults,
                                       const std::function<bool(const QString&)>& isMaker,
                                       CameraRecord& record);
