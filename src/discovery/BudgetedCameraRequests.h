#pragma once

#include <QString>

#include "net/CameraRequests.h"

class LoginBudget;

// The requests to one camera, within its login budget (LoginBudget::Attempt). A Digest exchange
// (challenge, one answer) is one request here and one attempt.
class BudgetedCameraRequests : public CameraRequests {
public:
    BudgetedCameraRequests(CameraRequests& inner, LoginBudget& budget, const QString& mac);

    int Fetch(int timeoutMs, const QString& userName, const QString& password, const QString& url,
              QString& answer, bool limitWholeRequest) override;
    int PostForm(const QString& userName, const QString& password, const QString& url,
                 const QString& formData, int timeoutMs, QString& answer,
                 bool limitWholeRequest) override;

private:
    CameraRequests& inner_;
    LoginBudget& budget_;
    const QString mac_;
};
