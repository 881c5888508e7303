/*
 * Wraps another UpgradeRequests so that every request and upload for one camera goes through that
 * camera's login budget, keyed by the MAC given at construction. Each method packs the inner call
 * into a lambda and hands it, with the user name and password, to LoginBudget::Attempt, and
 * returns whatever Attempt returns. The inner request is made only if and when Attempt runs that
 * lambda.
 */
#include "upgrade/BudgetedUpgradeRequests.h"

#include "discovery/LoginBudget.h"

// Only references are kept to the inner requests and the budget, so both must outlive this object;
// the MAC is copied into a const member.
BudgetedUpgradeRequests::BudgetedUpgradeRequests(UpgradeRequests& inner, LoginBudget& budget,
                                                 const QString& mac)
    : inner_(inner), budget_(budget), mac_(mac) {}

int BudgetedUpgradeRequests::Fetch(int timeoutMs, const QString& userName,
                                   const QString& password, const QString& url, QString& answer,
                                   bool limitWholeRequest) {
    // The lambda captures by reference, `answer` included, so the inner request writes its reply
    // straight into the caller's string.
    return budget_.Attempt(mac_, userName, password, [&] {
        return inner_.Fetch(timeoutMs, userName, password, url, answer, limitWholeRequest);
    });
}

int BudgetedUpgradeRequests::PostForm(const QString& userName, const QString& password,
                                      const QString& url, const QString& formData, int timeoutMs,
                                      QString& answer, bool limitWholeRequest) {
    // Every wrapper passes its arguments unchanged, so the budget is charged under the same user
    // name and password the camera receives.
    return budget_.Attempt(mac_, userName, password, [&] {
        return inner_.PostForm(userName, password, url, formData, timeoutMs, answer,
                               limitWholeRequest);
    });
}

int BudgetedUpgradeRequests::UploadFirmwareImage(const QString& userName, const QString& password,
                                                 const QString& url, const QString& imagePath,
                                                 QString& answer) {
    return budget_.Attempt(mac_, userName, password, [&] {
        return inner_.UploadFirmwareImage(userName, password, url, imagePath, answer);
    });
}

int BudgetedUpgradeRequests::UploadNamedImage(const QString& userName, const QString& password,
                                              const QString& url, const QString& imagePath,
                                              const QString& partName, QString& answer) {
    return budget_.Attempt(mac_, userName, password, [&] {
        return inner_.UploadNamedImage(userName, password, url, imagePath, partName, answer);
    });
}

int BudgetedUpgradeRequests::UploadConfiguration(const QString& userName, const QString& password,
                                                 const QString& url, const QString& configText,
                                                 QString& answer) {
    return budget_.Attempt(mac_, userName, password, [&] {
        return inner_.UploadConfiguration(userName, password, url, configText, answer);
    });
}
