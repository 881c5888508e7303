// Stopping the cameras that have not started their upgrade.
#include <gtest/gtest.h>

#include <QStringList>

#include "app/StoppableCameraRequests.h"
#include "net/ResultCodes.h"

namespace {

// Records each URL passed in and answers HTTP_OK, so the test can tell which requests the wrapper
// passed on and which it refused itself.
class ScriptedRequests : public UpgradeRequests {
public:
    int Fetch(int, const QString&, const QString&, const QString& url, QString&, bool) override {
        urls.append(url);
        return HTTP_OK;
    }
    int PostForm(const QString&, const QString&, const QString& url, const QString&, int, QString&,
                 bool) override {
        urls.append(url);
        return HTTP_OK;
    }
    int UploadFirmwareImage(const QString&, const QString&, const QString& url, const QString&,
                            QString&) override {
        urls.append(url);
        return HTTP_OK;
    }
    int UploadNamedImage(const QString&, const QString&, const QString& url, const QString&,
                         const QString&, QString&) override {
        urls.append(url);
        return HTTP_OK;
    }
    int UploadConfiguration(const QString&, const QString&, const QString& url, const QString&,
                            QString&) override {
        urls.append(url);
        return HTTP_OK;
    }
    // Every forwarded URL, in call order, from all five methods.
    QStringList urls;
};

// After Stop, the wrapper answers HTTP_CANCELLED to the first-check requests: system.cgi without a
// query, and beforeupgrade.cgi. Configuration requests, a system.cgi request with a query and
// uploads still pass, even an upload to the check URL itself. Refused counts the two refusals, and
// inner.urls shows that neither of them reached the inner object.
TEST(StoppableCameraRequestsTest, StopRefusesOnlyTheFirstChecks) {
    ScriptedRequests inner;
    StoppableCameraRequests requests(inner);
    QString answer;
    const QString check = QStringLiteral("http://10.0.0.5:80/cgi-bin/system.cgi");
    const QString domeCheck =
        QStringLiteral("https://10.0.0.6:443/cgi-bin/admin/beforeupgrade.cgi");
    // Before Stop the check passes through, which gives the first entry of inner.urls.
    EXPECT_EQ(requests.Fetch(2000, {}, {}, check, answer, false), HTTP_OK);
    requests.Stop();
    EXPECT_EQ(requests.Fetch(2000, {}, {}, check, answer, false), HTTP_CANCELLED);
    EXPECT_EQ(requests.Fetch(2000, {}, {}, domeCheck, answer, false), HTTP_CANCELLED);
    // Cameras already under way get every other request.
    const QString config = QStringLiteral("http://10.0.0.5:80/cgi-bin/ConfigFile.cgi?action=get");
    const QString settings = QStringLiteral("http://10.0.0.5:80/cgi-bin/system.cgi?action=get");
    EXPECT_EQ(requests.Fetch(2000, {}, {}, config, answer, false), HTTP_OK);
    EXPECT_EQ(requests.Fetch(2000, {}, {}, settings, answer, false), HTTP_OK);
    EXPECT_EQ(requests.UploadConfiguration({}, {}, config, {}, answer), HTTP_OK);
    EXPECT_EQ(requests.UploadFirmwareImage({}, {}, check, {}, answer), HTTP_OK);
    EXPECT_EQ(requests.Refused(), 2);
    EXPECT_EQ(inner.urls, QStringList({check, config, settings, config, check}));
}

}  // namespace
