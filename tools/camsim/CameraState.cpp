/*
 * Keeps one camera's changing state behind one mutex: each getter and setter takes the lock for a
 * single read or write, so handlers on several server threads never see half-written values. The
 * config and the fault set are fixed in the constructor. WebPort and the URL builders take no lock
 * of their own and go through the locked port getters.
 */
#include "CameraState.h"

namespace camsim {

CameraState::CameraState(const CameraConfig& config)
    : config_(config),
      firmwareVersion_(config.firmwareVersion),
      httpPort_(config.httpPort),
      httpsPort_(config.httpsPort) {
    // Faults are loaded once here; Faults() hands the set out without taking the camera's lock.
    faults_.Load(config.faults);
}

std::string CameraState::FirmwareVersion() const {
    std::lock_guard guard(lock_);
    return firmwareVersion_;
}

void CameraState::SetFirmwareVersion(const std::string& version) {
    std::lock_guard guard(lock_);
    firmwareVersion_ = version;
}

bool CameraState::Online() const {
    std::lock_guard guard(lock_);
    return online_;
}

void CameraState::SetOnline(bool online) {
    std::lock_guard guard(lock_);
    online_ = online;
}

std::string CameraState::Value(const std::string& key, const std::string& fallback) const {
    std::lock_guard guard(lock_);
    auto found = values_.find(key);
    return found == values_.end() ? fallback : found->second;
}

void CameraState::SetValue(const std::string& key, const std::string& value) {
    std::lock_guard guard(lock_);
    values_[key] = value;
}

int CameraState::HttpPort() const {
    std::lock_guard guard(lock_);
    return httpPort_;
}

int CameraState::HttpsPort() const {
    std::lock_guard guard(lock_);
    return httpsPort_;
}

// Both ports are written in one locked step, but HttpPort and HttpsPort read them separately.
void CameraState::SetBoundPorts(int httpPort, int httpsPort) {
    std::lock_guard guard(lock_);
    httpPort_ = httpPort;
    httpsPort_ = httpsPort;
}

// No lock here: HttpsPort and HttpPort lock for themselves, and the mutex is not recursive.
int CameraState::WebPort() const { return config_.scheme == "https" ? HttpsPort() : HttpPort(); }

std::string CameraState::DescriptionUrl() const {
    return "http://" + config_.address + ":" + std::to_string(HttpPort()) + "/description.xml";
}

std::string CameraState::PresentationUrl() const {
    // A configured port of 0 is only known once bound: rebuild the default URL then.
    const int configuredPort = config_.scheme == "https" ? config_.httpsPort : config_.httpPort;
    if (configuredPort == 0 &&
        config_.presentationUrl == config_.scheme + "://" + config_.address + ":0/")
        return config_.scheme + "://" + config_.address + ":" + std::to_string(WebPort()) + "/";
    return config_.presentationUrl;
}

}  // namespace camsim
