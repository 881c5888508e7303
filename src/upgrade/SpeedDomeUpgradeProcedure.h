#pragma once

#include <QString>
#include <memory>

class UpgradeRequests;
class IClock;
class UpgradeTask;

// Upgrades one speed dome: announcement, then each image through the administrative CGI with its
// reboot. No configuration is saved or restored. Releases the task.
void SpeedDomeUpgradeProcedure(std::shared_ptr<UpgradeTask> task, IClock& clock,
                               UpgradeRequests& requests);

// Sends the image at the front of the task's queue, named after its file.
void NamedUploadWorker(UpgradeTask& task, UpgradeRequests& requests);

// The image's file name without its folders: the part name of the upload.
QString SpeedDomePartName(const QString& imagePath);
