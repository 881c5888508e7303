#pragma once

class CliSession;
struct SearchOptions;

// Runs both searches as the upgrade page does when it is shown, and asks the addresses named,
// for at least `options.seconds` (further rounds keep the cameras already found), until every
// reply has been handled; then lists the found cameras on the page in the order they were
// found. False when interrupted.
bool SearchCameras(CliSession& session, const SearchOptions& options);
