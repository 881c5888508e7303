#pragma once

#include <memory>

class UpgradeRequests;
class IClock;
class UpgradeTask;

// Upgrades one camera of any model but the speed dome: first check, configuration save, each
// image with its reboot, plain HTTP enabled, configuration restore and its reboot. Ends with the
// final notice and releases the task.
void StandardUpgradeProcedure(std::shared_ptr<UpgradeTask> task, IClock& clock,
                              UpgradeRequests& requests);

// Sends the image at the front of the task's queue to the standard upgrade CGI.
void UploadWorker(UpgradeTask& task, UpgradeRequests& requests);
