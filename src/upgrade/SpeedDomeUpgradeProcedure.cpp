/*
 * Runs the speed-dome upgrade through UpgradeSteps: an announcement request, a started budget, the
 * images installed one at a time by NamedUploadWorker, then a firmware check if the camera comes
 * back online. Each image is sent to the administrative upgrade CGI, with its file name both in
 * the query and as the multipart part name.
 */
#include "upgrade/SpeedDomeUpgradeProcedure.h"

#include <QUrl>

#include "upgrade/UpgradeNotice.h"
#include "upgrade/UpgradeRequests.h"
#include "upgrade/UpgradeSteps.h"
#include "upgrade/UpgradeTask.h"

namespace {

constexpr int ANNOUNCEMENT_TIMEOUT_MS = 30000;
constexpr int IMAGE_BUDGET = 340;
constexpr int UPLOAD_WINDOW = 150;
constexpr int BASE_BUDGET = 10;

}  // namespace

QString SpeedDomePartName(const QString& imagePath) {
    // Stored paths use the platform's separator; a backslash separates folders too.
    const qsizetype lastSeparator =
        std::max(imagePath.lastIndexOf(u'/'), imagePath.lastIndexOf(u'\\'));
    return imagePath.mid(lastSeparator + 1);
}

void NamedUploadWorker(UpgradeTask& task, UpgradeRequests& requests) {
    // dequeue needs a non-empty queue; each worker call uses up one image.
    const QString imagePath = task.imageFiles.dequeue();
    const QString partName = SpeedDomePartName(imagePath);
    // Characters a query value cannot carry as they are are percent-encoded; a plain name is not.
    const QString query =
        QString::fromLatin1(QUrl::toPercentEncoding(partName, QByteArrayLiteral("!$'()*,:@")));
    const QString url = CameraUrl(
        task.Endpoint(), QStringLiteral("/cgi-bin/admin/firmwareupgrade.cgi?filename=") + query);
    QString answer;
    task.result =
        requests.UploadNamedImage(task.userName, task.password, url, imagePath, partName, answer);
}

void SpeedDomeUpgradeProcedure(std::shared_ptr<UpgradeTask> taskRef, IClock& clock,
                               UpgradeRequests& requests) {
    UpgradeTask& task = *taskRef;
    UpgradeSteps steps(task, clock);
    if (!steps.FirstRequest(requests, ANNOUNCEMENT_TIMEOUT_MS,
                            QStringLiteral("/cgi-bin/admin/beforeupgrade.cgi")))
        return;
    steps.StartBudget(IMAGE_BUDGET, BASE_BUDGET);
    if (!steps.InstallImages([&] { NamedUploadWorker(task, requests); }, UPLOAD_WINDOW)) return;
    task.result = task.BackOnline() ? steps.ConfirmFirmware(requests) : task.NotBackResult();
    steps.Finish();
}
