#pragma once

#include <vector>

#include "cli/CameraRows.h"

class CliSession;

// Runs both searches as the upgrade page does when it is shown, for at least `seconds` (further
// rounds keep the cameras already found), until every reply has been handled. `rows` gets the
// found cameras in the order they were found. False when interrupted.
bool SearchCameras(CliSession& session, int seconds, std::vector<CameraRow>& rows);
