#pragma once

class CameraRequests;
struct CameraCredentials;
struct CameraRecord;

// What a search does for each of the maker's cameras it found through its device description:
// logs in with the default account and reads what the description could not tell (a speed
// dome's firmware version, the product name of other cameras, asked only after the login
// succeeded). Failed probes do not stop the
// report; the record then carries what is known.
void LogInWithDefaults(CameraRequests& requests, CameraRecord& record,
                       const CameraCredentials& defaults);
