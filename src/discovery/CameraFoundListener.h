#pragma once

struct CameraRecord;

// Receives the cameras that a search accepts (the camera control implements it).
// Called on a search's reply handler thread while that search's lock is held, so replies of one
// search arrive one at a time while the two searches may call at the same moment. The record is
// the caller's copy; the listener keeps what it needs. A listener must not destroy or stop-and-wait
// for the calling search from inside this call, and must outlive the searches it listens to.
class ICameraFoundListener {
public:
    virtual void OnCameraFound(const CameraRecord& record) = 0;

protected:
    ~ICameraFoundListener() = default;
};
