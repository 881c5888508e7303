#pragma once

#include <string>

namespace camsim {

// Firmware images the simulated cameras accept begin with one text line
//   "CAMSIM-FIRMWARE version=<version>[ model=<model>]\n"
// followed by any bytes. The camera takes its new version from that line.
struct SimulatedImage {
    std::string version;
    std::string model;  // empty: fits any camera
};

bool ParseSimulatedImage(const std::string& content, SimulatedImage& image);
std::string SimulatedImageHeader(const std::string& version, const std::string& model);

}  // namespace camsim
