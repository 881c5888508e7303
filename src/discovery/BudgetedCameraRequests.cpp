/*
 * Wraps a CameraRequests so that each Fetch and PostForm to one camera goes through
 * LoginBudget::Attempt. Each attempt is keyed by the camera's MAC address and the user name and
 * password sent. The wrapped requests do the work, and the value Attempt returns is what the
 * caller gets.
 */
#include "discovery/BudgetedCameraRequests.h"

#include "discovery/LoginBudget.h"

BudgetedCameraRequests::BudgetedCameraRequests(CameraRequests& inner, LoginBudget& budget,
                                               const QString& mac)
    : inner_(inner), budget_(budget), mac_(mac) {}

int BudgetedCameraRequests::Fetch(int timeoutMs, const QString& userName,
                                  const QString& password, const QString& url, QString& answer,
                                  bool limitWholeRequest) {
    // The lambda captures the arguments by reference, including the answer string the inner call
    // fills.
    return budget_.Attempt(mac_, userName, password, [&] {
        return inner_.Fetch(timeoutMs, userName, password, url, answer, limitWholeRequest);
    });
}

int BudgetedCameraRequests::PostForm(const QString& userName, const QString& password,
                                     const QString& url, const QString& formData, int timeoutMs,
                                     QString& answer, bool limitWholeRequest) {
    return budget_.Attempt(mac_, userName, password, [&] {
        return inner_.PostForm(userName, password, url, formData, timeoutMs, answer,
                               limitWholeRequest);
    });
}
