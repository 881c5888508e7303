#pragma once

#include <QString>
#include <cstdint>

// Camera answers are key=value lines or a configuration text, far below this; a device that sends
// more is cut off (the request fails) instead of filling memory.
inline constexpr int64_t CAMERA_ANSWER_MAX_BYTES = 1024 * 1024;

// The CGI requests sent to cameras, by the identification probes and the upgrade procedures alike.
// The production implementation speaks HTTP; tests substitute a scripted camera.
class CameraRequests {
public:
    virtual ~CameraRequests() = default;
    // A request with a text sink, certificates not verified. `limitWholeRequest`: the time-out
    // also bounds the whole request (small answers only).
    virtual int Fetch(int timeoutMs, const QString& userName, const QString& password,
                      const QString& url, QString& answer, bool limitWholeRequest) = 0;
    virtual int PostForm(const QString& userName, const QString& password, const QString& url,
                         const QString& formData, int timeoutMs, QString& answer,
                         bool limitWholeRequest) = 0;
};

// Stateless and shared: every call opens and closes its own connection.
CameraRequests& HttpCameraRequests();
