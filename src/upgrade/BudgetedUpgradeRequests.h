/*
 * Declares a decorator that offers the whole UpgradeRequests interface but routes each call
 * through a login budget shared per camera. Callers use it in place of the inner requests, which
 * it neither owns nor changes.
 */
#pragma once

#include <QString>

#include "upgrade/UpgradeRequests.h"

class LoginBudget;

// The requests and uploads of one camera's upgrade, within the camera's login budget
// (LoginBudget::Attempt), which the searches and the identification share.
class BudgetedUpgradeRequests : public UpgradeRequests {
public:
    BudgetedUpgradeRequests(UpgradeRequests& inner, LoginBudget& budget, const QString& mac);

    int Fetch(int timeoutMs, const QString& userName, const QString& password, const QString& url,
              QString& answer, bool limitWholeRequest) override;
    int PostForm(const QString& userName, const QString& password, const QString& url,
                 const QString& formData, int timeoutMs, QString& answer,
                 bool limitWholeRequest) override;
    int UploadFirmwareImage(const QString& userName, const QString& password, const QString& url,
                            const QString& imagePath, QString& answer) override;
    int UploadNamedImage(const QString& userName, const QString& password, const QString& url,
                         const QString& imagePath, const QString& partName,
                         QString& answer) override;
    int UploadConfiguration(const QString& userName, const QString& password, const QString& url,
                            const QString& configText, QString& answer) override;

private:
    // Both referenced objects are owned elsewhere and must outlive this wrapper.
    UpgradeRequests& inner_;
    LoginBudget& budget_;
    // The camera's key in the budget, fixed for the wrapper's lifetime.
    const QString mac_;
};
