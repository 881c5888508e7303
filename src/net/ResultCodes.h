#pragma once

// Result codes shared by every request operation and the layers above them.
constexpr int HTTP_OK = 0;
constexpr int HTTP_FAILED = -1;
constexpr int HTTP_TIMEOUT = -2;
constexpr int HTTP_CANCELLED = -6;
constexpr int HTTP_NAME_NOT_RESOLVED = -7;
constexpr int HTTP_CANNOT_CONNECT = -8;
constexpr int HTTP_STOPPED = -9;
// The body could not be stored (file not created or not written, other than a full disk).
constexpr int HTTP_WRITE_FAILED = -12;
constexpr int HTTP_NOT_FOUND = -101;
constexpr int HTTP_UNAUTHORIZED = -301;

constexpr int CAMERA_NOT_BACK = -10;
constexpr int CONFIG_REJECTED = -407;
constexpr int NO_NEWER_FIRMWARE = -503;
