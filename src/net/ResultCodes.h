#pragma once

// Result codes shared by every request operation and the layers above them.
constexpr int HTTP_OK = 0;
constexpr int HTTP_FAILED = -1;
constexpr int HTTP_TIMEOUT = -2;
constexpr int HTTP_CANCELLED = -6;
constexpr int HTTP_NAME_NOT_RESOLVED = -7;
constexpr int HTTP_CANNOT_CONNECT = -8;
constexpr int HTTP_STOPPED = -9;
// The body could not be stored (file not created or not written, other than a full disk). Its
// number stays apart from the camera results below, so no code means two things.
constexpr int HTTP_WRITE_FAILED = -16;
constexpr int HTTP_NOT_FOUND = -101;
constexpr int HTTP_UNAUTHORIZED = -301;

// Camera results; each is shown as "Upgrade error(%d)" unless the upgrade page has a text of its
// own for it.
constexpr int CAMERA_NOT_BACK = -10;  // not seen again within a reboot wait
// Back after its last image but still reporting a version older than that image's.
constexpr int FIRMWARE_NOT_TAKEN = -11;
// Back after its last image, but its firmware version could not be read ("Not confirmed").
constexpr int FIRMWARE_NOT_CONFIRMED = -12;
// A speed dome whose current version is unknown: it is not flashed blindly.
constexpr int CAMERA_VERSION_UNKNOWN = -13;
// Two addresses claimed the camera's MAC address in one search ("Address conflict"); no
// credentials go to either.
constexpr int CAMERA_ADDRESS_CONFLICT = -14;
// Identification over CGI failed for another reason than refused credentials.
constexpr int IDENTIFICATION_FAILED = -15;
// Identified, but the library holds no image of the camera's model: nothing was compared ("No
// firmware in the library"). NO_NEWER_FIRMWARE is only for an image that is not newer.
constexpr int NO_FIRMWARE_IN_LIBRARY = -17;
// The camera presented another certificate than the one trusted at its first login ("Certificate
// changed"); no credentials were sent. The user accepts the new one explicitly.
constexpr int CAMERA_CERTIFICATE_CHANGED = -20;
constexpr int CONFIG_REJECTED = -407;
constexpr int NO_NEWER_FIRMWARE = -503;
