#include "upgrade/StandardUpgradeProcedure.h"

#include "discovery/CameraModels.h"
#include "upgrade/HttpSettingsAnswer.h"
#include "upgrade/UpgradeNotice.h"
#include "upgrade/UpgradeRequests.h"
#include "upgrade/UpgradeSteps.h"
#include "upgrade/UpgradeTask.h"

namespace {

constexpr int FIRST_CHECK_TIMEOUT_MS = 2000;
constexpr int CAMERA_SETTINGS_TIMEOUT_MS = 10000;

constexpr int IMAGE_BUDGET = 340;
constexpr int IMAGE_BUDGET_74XR = 490;
constexpr int UPLOAD_WINDOW = 150;
constexpr int UPLOAD_WINDOW_74XR = 300;
constexpr int PREPARATION_BUDGET = 20;
constexpr int CONFIGURATION_BUDGET = 150;

// Fetches the configuration text from either place a camera may keep it.
int SaveConfiguration(UpgradeTask& task, UpgradeRequests& requests, QString& savedConfig) {
    const CameraEndpoint endpoint = task.Endpoint();
    int result = requests.Fetch(
        CAMERA_SETTINGS_TIMEOUT_MS, task.userName, task.password,
        CameraUrl(endpoint, QStringLiteral("/cgi-bin/ConfigFile.cgi?action=get")), savedConfig,
        /*limitWholeRequest=*/false);
    // Refused credentials are not tried a second time: cameras lock their account.
    if (result != HTTP_OK && result != HTTP_UNAUTHORIZED)
        result = requests.Fetch(CAMERA_SETTINGS_TIMEOUT_MS, task.userName, task.password,
                                CameraUrl(endpoint, QStringLiteral("/configfile.dump?action=get")),
                                savedConfig, /*limitWholeRequest=*/false);
    return result;
}

// The restore goes over plain HTTP, so a camera reached otherwise must have it enabled. Leaves the
// task's port at the camera's HTTP port.
int EnablePlainHttp(UpgradeTask& task, UpgradeRequests& requests) {
    const CameraEndpoint endpoint = task.Endpoint();
    if (endpoint.scheme == QLatin1String("http")) return HTTP_OK;

    // A failed read leaves the answer empty, which counts as HTTP disabled.
    QString answer;
    const int read =
        requests.Fetch(CAMERA_SETTINGS_TIMEOUT_MS, task.userName, task.password,
                       CameraUrl(endpoint, QStringLiteral("/cgi-bin/http.cgi?action=get")), answer,
                       /*limitWholeRequest=*/false);
    // Refused credentials are not tried a second time: cameras lock their account.
    if (read == HTTP_UNAUTHORIZED) return read;
    const HttpSettingsAnswer settings = ParseHttpSettingsAnswer(answer);
    if (settings.enabled != QLatin1String("1")) {
        QString postAnswer;
        const int result = requests.PostForm(
            task.userName, task.password, CameraUrl(endpoint, QStringLiteral("/cgi-bin/http.cgi")),
            QStringLiteral("action=setAll&enabled=1&port=%1").arg(settings.port),
            CAMERA_SETTINGS_TIMEOUT_MS, postAnswer, /*limitWholeRequest=*/false);
        if (result != HTTP_OK) return result;
    }
    task.SetPort(settings.port);
    return HTTP_OK;
}

int RestoreConfiguration(UpgradeTask& task, UpgradeRequests& requests, const QString& config) {
    const CameraEndpoint endpoint = task.Endpoint();
    const QString url =
        QStringLiteral("http://%1:%2/cgi-bin/ConfigFile.cgi").arg(endpoint.host).arg(endpoint.port);
    QString answer;
    int result = requests.UploadConfiguration(task.userName, task.password, url, config, answer);
    if (result == HTTP_UNAUTHORIZED) {
        // The new firmware may have reset the camera's accounts to the factory ones.
        const CameraCredentials& defaults = task.defaultCredentials;
        result =
            requests.UploadConfiguration(defaults.userName, defaults.password, url, config, answer);
    }
    return result;
}

}  // namespace

void UploadWorker(UpgradeTask& task, UpgradeRequests& requests) {
    const QString url = CameraUrl(task.Endpoint(), QStringLiteral("/cgi-bin/upgradeFirmware.cgi"));
    const QString imagePath = task.imageFiles.dequeue();
    QString answer;
    task.result =
        requests.UploadFirmwareImage(task.userName, task.password, url, imagePath, answer);
}

void StandardUpgradeProcedure(std::shared_ptr<UpgradeTask> taskRef, IClock& clock,
                              UpgradeRequests& requests) {
    UpgradeTask& task = *taskRef;
    UpgradeSteps steps(task, clock);
    if (!steps.FirstRequest(requests, FIRST_CHECK_TIMEOUT_MS,
                            QStringLiteral("/cgi-bin/system.cgi")))
        return;
    steps.StartBudget(task.family74xR ? IMAGE_BUDGET_74XR : IMAGE_BUDGET,
                      PREPARATION_BUDGET + CONFIGURATION_BUDGET);

    QString savedConfig;
    if (steps.EndedByConflict()) return;
    task.result = SaveConfiguration(task, requests, savedConfig);
    if (task.result != HTTP_OK) {
        steps.FailWith(NOTICE_FAILED_BEFORE_UPLOAD);
        return;
    }
    steps.SpendBudget(PREPARATION_BUDGET);
    steps.ProgressNotice(steps.BudgetLeft());

    const int uploadWindow = task.family74xR ? UPLOAD_WINDOW_74XR : UPLOAD_WINDOW;
    if (!steps.InstallImages([&] { UploadWorker(task, requests); }, uploadWindow)) return;
    if (!task.BackOnline()) {
        task.result = task.NotBackResult();
        steps.Finish();
        return;
    }
    // Judged now, reported only after the restore: the camera keeps its settings either way.
    const int firmwareVerdict = steps.ConfirmFirmware(requests);

    if (!task.EnterCriticalStage(UpgradeStage::RESTORING)) {
        steps.StopBeforeCriticalStage();
        return;
    }
    task.result = EnablePlainHttp(task, requests);
    if (task.result != HTTP_OK) {
        steps.FailWith(NOTICE_FAILED_AFTER_UPLOAD);
        return;
    }
    // A configuration saved under the old model name goes back under the new one.
    savedConfig.replace(QLatin1String(REPLACED_MODEL), QLatin1String(REPLACING_MODEL));
    task.result = RestoreConfiguration(task, requests, savedConfig);
    task.SetStage(UpgradeStage::FINAL_REBOOT);
    if (task.result != HTTP_OK) {
        steps.FailWith(NOTICE_FAILED_AFTER_UPLOAD);
        return;
    }

    // The phase clock keeps running from the last pause, so this wait is the shorter one.
    steps.RebootWait();
    task.result = task.BackOnline() ? firmwareVerdict : task.NotBackResult();
    steps.Finish();
}
