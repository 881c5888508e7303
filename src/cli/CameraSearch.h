#pragma once

class CliSession;

// Runs both searches as the upgrade page does when it is shown, for at least `seconds` (further
// rounds keep the cameras already found), until every reply has been handled; then lists the
// found cameras on the page in the order they were found. False when interrupted.
bool SearchCameras(CliSession& session, int seconds);
