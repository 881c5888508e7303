// The refused-login budget: at most one refused login per camera and credential pair until the
// camera reboots.
#include <gtest/gtest.h>

#include "discovery/BudgetedCameraRequests.h"
#include "discovery/LoginBudget.h"
#include "net/ResultCodes.h"

namespace {

// A camera that accepts one account and counts what reaches it.
class CountingCamera : public CameraRequests {
public:
    int Fetch(int, const QString& userName, const QString& password, const QString&, QString&,
              bool) override {
        return Answer(userName, password);
    }
    int PostForm(const QString& userName, const QString& password, const QString&, const QString&,
                 int, QString&, bool) override {
        return Answer(userName, password);
    }
    int requests = 0;
    int refused = 0;

private:
    int Answer(const QString& userName, const QString& password) {
        ++requests;
        if (userName == QLatin1String("admin") && password == QLatin1String("right")) return 0;
        ++refused;
        return HTTP_UNAUTHORIZED;
    }
};

TEST(LoginBudgetTest, EachRefusedPairReachesTheCameraOnce) {
    const QString mac = QStringLiteral("00:11:22:33:44:55");
    LoginBudget budget;
    CountingCamera camera;
    BudgetedCameraRequests requests(camera, budget, mac);
    QString answer;
    struct Step {
        const char* user;
        const char* password;
        bool viaPost;
        int result;
        int requestsAfter;
    } steps[] = {
        {"admin", "tovqe", false, HTTP_UNAUTHORIZED, 1},  // the default probe
        {"admin", "tovqe", false, HTTP_UNAUTHORIZED, 1},  // not sent again
        {"admin", "tovqe", true, HTTP_UNAUTHORIZED, 1},   // nor as a form
        {"admin", "wrong", false, HTTP_UNAUTHORIZED, 2},  // a new password is a new pair
        {"admin", "wrong", false, HTTP_UNAUTHORIZED, 2},
        {"", "", false, HTTP_UNAUTHORIZED, 3},            // no credentials: no login, not counted
        {"", "", false, HTTP_UNAUTHORIZED, 4},
        {"admin", "right", false, HTTP_OK, 5},
        {"admin", "right", true, HTTP_OK, 6},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.user) + ":" + s.password);
        const QString user = QString::fromLatin1(s.user);
        const QString password = QString::fromLatin1(s.password);
        const int result = s.viaPost
                               ? requests.PostForm(user, password, "http://c/", "a=1", 500, answer,
                                                   true)
                               : requests.Fetch(500, user, password, "http://c/", answer, true);
        EXPECT_EQ(result, s.result);
        EXPECT_EQ(camera.requests, s.requestsAfter);
    }
    EXPECT_EQ(camera.refused, 4);  // two pairs once each, and the two requests without any
    EXPECT_EQ(budget.RefusedCount(mac), 2);

    // Another camera has budgets of its own; a reboot gives this one its pairs back.
    EXPECT_TRUE(budget.MayTry(QStringLiteral("00:11:22:33:44:66"), "admin", "tovqe"));
    budget.CameraRebooted(mac);
    EXPECT_TRUE(budget.MayTry(mac, "admin", "tovqe"));
    EXPECT_EQ(requests.Fetch(500, "admin", "tovqe", "http://c/", answer, true), HTTP_UNAUTHORIZED);
    EXPECT_EQ(camera.requests, 7);
}

}  // namespace
