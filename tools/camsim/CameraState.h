#pragma once

#include <map>
#include <mutex>
#include <string>

#include "FaultSet.h"
#include "FleetFile.h"

namespace camsim {

// One running camera: its fixed description plus what changes while it runs. Handlers of every
// CGI family read and change it through these members; each takes the camera's lock.
class CameraState {
public:
    explicit CameraState(const CameraConfig& config);

    const CameraConfig& Config() const { return config_; }
    FaultSet& Faults() { return faults_; }
    const FaultSet& Faults() const { return faults_; }

    std::string FirmwareVersion() const;
    void SetFirmwareVersion(const std::string& version);
    // An offline camera answers nothing (for example while it reboots).
    bool Online() const;
    void SetOnline(bool online);
    // Free-form values other handler families keep per camera (configuration, upload state).
    std::string Value(const std::string& key, const std::string& fallback = {}) const;
    void SetValue(const std::string& key, const std::string& value);

    // Ports actually bound (the config may ask for any free port).
    int HttpPort() const;
    int HttpsPort() const;
    void SetBoundPorts(int httpPort, int httpsPort);
    // Port of the scheme the tool is told to use.
    int WebPort() const;
    // Where the SSDP answer points: the description on the HTTP port.
    std::string DescriptionUrl() const;
    std::string PresentationUrl() const;

private:
    const CameraConfig config_;
    FaultSet faults_;
    mutable std::mutex lock_;
    std::string firmwareVersion_;
    bool online_ = true;
    std::map<std::string, std::string> values_;
    int httpPort_;
    int httpsPort_;
};

}  // namespace camsim
