#pragma once

#include <QString>

class IFirmwareTransport;
class SettingsStore;

// Setting the firmware server by hand, for a first run without one: the window's dialog and
// `firmware-upgrade-cli config set-server URL` check an address the same way and store it in the
// user's settings, which count only while the machine settings name no server.

// A typed address made usable: trimmed, without trailing "/". False when it is not an http:// or
// https:// URL with a host.
bool NormaliseServerUrl(QString& url);

// Fetches the catalogue below `url` (blocking: a worker thread or the command line). 0 when a
// well-formed catalogue arrived; the fetch's result code, or HTTP_FAILED when the answer is no
// catalogue.
int CheckFirmwareServer(IFirmwareTransport& transport, const QString& url);
