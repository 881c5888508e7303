#pragma once

#include <QString>

// A camera account.
struct CameraCredentials {
    QString userName;
    QString password;
};

// The account cameras leave the factory with; it applies until the user configures another.
inline constexpr const char* FACTORY_CAMERA_USER = "admin";
inline constexpr const char* FACTORY_CAMERA_PASSWORD = "tovqe";

inline CameraCredentials FactoryCameraCredentials() {
    return {QString::fromLatin1(FACTORY_CAMERA_USER), QString::fromLatin1(FACTORY_CAMERA_PASSWORD)};
}
