/*
 * Builds a multipart body for a firmware image or for configuration text and posts it through one
 * shared helper. The image builders can fail before any network use, and the result is then
 * HTTP_FAILED. The helper turns transport failures and statuses other than 200 into result codes
 * and decodes the answer only on success. The configuration upload also needs the camera's
 * acceptance marker in that answer.
 */
#include "upgrade/Uploads.h"

#include "net/HttpTransport.h"
#include "upgrade/MultipartBody.h"
#include "upgrade/UpgradeNotice.h"

namespace {

constexpr size_t kAnswerReadBytes = 102400;

int PostBody(const QString& userName, const QString& password, const QString& url,
             const MultipartBody& body, int timeoutMs, QString& answer) {
    // The request keeps only the address of this source, so it must stay alive on the stack until
    // HttpExchange returns.
    MultipartBodySource source(body);
    HttpTransportRequest request;
    request.url = url;
    request.verb = HttpVerb::Post;
    request.headers = {QByteArrayLiteral("Content-Type: ") + body.contentType};
    request.userName = userName;
    request.password = password;
    request.timeoutMs = timeoutMs;
    request.verifyCertificate = false;
    request.useSystemProxy = false;
    request.bodySource = &source;
    request.bodyLength = body.ContentLength();

    HttpResponse response;
    const int result = HttpExchange(request, response, kAnswerReadBytes);
    if (result != HTTP_OK) return result;
    // Only status 200 succeeds; any other status is turned into a code by ResultCodeForStatus, and
    // `answer` is left as it was.
    if (response.status != 200) return ResultCodeForStatus(response.status);
    answer = DecodeBodyText(response.body);
    return HTTP_OK;
}

}  // namespace

int UploadFirmwareImage(const QString& userName, const QString& password, const QString& url,
                        const QString& imagePath, QString& answer) {
    MultipartBody body;
    // The builder's own failure code is dropped, so every build failure reports HTTP_FAILED.
    if (BuildFirmwareImageBody(imagePath, body) != HTTP_OK) return HTTP_FAILED;
    return PostBody(userName, password, url, body, IMAGE_UPLOAD_TIMEOUT_MS, answer);
}

int UploadNamedImage(const QString& userName, const QString& password, const QString& url,
                     const QString& imagePath, const QString& partName, QString& answer) {
    MultipartBody body;
    if (BuildNamedImageBody(imagePath, partName, body) != HTTP_OK) return HTTP_FAILED;
    return PostBody(userName, password, url, body, IMAGE_UPLOAD_TIMEOUT_MS, answer);
}

int UploadConfiguration(const QString& userName, const QString& password, const QString& url,
                        const QString& configText, QString& answer) {
    const MultipartBody body = BuildConfigurationBody(configText);
    const int result = PostBody(userName, password, url, body, CONFIG_UPLOAD_TIMEOUT_MS, answer);
    if (result != HTTP_OK) return result;
    // Even with status 200, an answer without "statusCode=0" fails as UPGRADE_CONFIG_REJECTED, and
    // `answer` still holds the camera's text.
    return answer.contains(QStringLiteral("statusCode=0")) ? HTTP_OK : UPGRADE_CONFIG_REJECTED;
}
