#pragma once

// How a firmware series stands, judged from what is stored (never hashing an image).
struct SeriesState {
    bool needsDownload = false;  // an image is missing, outdated or known to be wrong
    bool complete = false;       // every image is stored whole
    bool current = false;        // every stored image is the latest the catalogue names
};
