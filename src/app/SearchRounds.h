#pragma once

#include <mutex>
#include <vector>

#include "camera/CameraControl.h"

class CSearch;
class IClock;

// The camera control's two searches as a front end follows them: made on the front end's clock,
// watched until every reply they accepted has been handled, and started again for longer scans. The searches belong to the camera control; this only keeps pointers to them and must not
// be used after the camera control is gone.
class SearchRounds {
public:
    explicit SearchRounds(IClock& clock) : clock_(clock) {}

    CameraControl::SearchFactory Factory();
    // Follows a search made elsewhere as well (the camera control's address search).
    void Watch(CSearch& search);
    // No run going on and every accepted reply handled.
    bool Idle() const;
    // Starts another run of each search that has none (the list of found cameras is kept).
    void StartIdle();

private:
    IClock& clock_;
    mutable std::mutex lock_;
    std::vector<CSearch*> searches_;
};
