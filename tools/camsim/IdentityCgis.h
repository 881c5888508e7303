#pragma once

namespace camsim {

class CgiRegistry;

// The CGIs the tool identifies a camera with: param.cgi (Brand, Properties), system.cgi,
// ConfigFile.cgi, configfile.dump and systemGT.cgi.
void RegisterIdentityCgis(CgiRegistry& registry);
// The UPnP device description at /description.xml (no credentials).
void RegisterDeviceDescription(CgiRegistry& registry);

}  // namespace camsim
