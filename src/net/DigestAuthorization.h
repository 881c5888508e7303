#pragma once

#include <QByteArray>
#include <QString>

// The value of an "Authorization: Digest ..." header answering `challenge` (a WWW-Authenticate
// value of scheme Digest) for one request, so that a request body can go out once with its
// credentials instead of after an empty-bodied round for the nonce. `uri` is the request target
// (path and query as sent). Empty when the challenge asks for what is not spoken here: an
// algorithm other than MD5, or a qop list without "auth".
QByteArray DigestAuthorization(const QByteArray& challenge, const QString& userName,
                               const QString& password, const QByteArray& method,
                               const QByteArray& uri, const QByteArray& clientNonce);
