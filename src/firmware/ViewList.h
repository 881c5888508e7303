#pragma once

#include "platform/ListenerList.h"

class CFirmwareView;

// The views a firmware manager reports to. Reports iterate a copy, so that a view can be removed
// while a worker thread is calling the others, and no manager lock is held meanwhile.
using ViewList = ListenerList<CFirmwareView>;
