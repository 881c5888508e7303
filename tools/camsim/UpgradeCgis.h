#pragma once

namespace camsim {

class CgiRegistry;

// The CGIs a firmware upgrade uses: upgradeFirmware.cgi, the configuration restore (a post to
// ConfigFile.cgi), http.cgi, and the speed dome's admin/beforeupgrade.cgi and
// admin/firmwareupgrade.cgi; plus /camsim/upgrade-state, a JSON view of what the camera received.
// An accepted image or configuration reboots the camera (see RebootScheduler). Register before
// the identity CGIs: the restore checks its own credentials.
//
// Faults of this family (FaultSet):
//   reboot=<ms>                  reboot time in simulated ms (default 20000)
//   never-back                   stays offline after its first reboot
//   slow-upload=<ms>             each image upload takes that long (simulated ms)
//   refuse-restore               the configuration restore always answers 401
//   restore-login=<user>:<pass>  after an image, the restore accepts only these credentials
//   reject-config                the restore answers "statusCode=1"
//   http-disabled                plain HTTP off until http.cgi setAll turns it on
void RegisterUpgradeCgis(CgiRegistry& registry);

}  // namespace camsim
