#pragma once

class QFile;

// Pushes what was written to `file` (open) through to the disk, so that a power cut after the
// call loses none of it. False when the system refused.
bool SyncFileToDisk(QFile& file);
