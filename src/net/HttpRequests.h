#pragma once

#include <QString>

class CMyHTTP;

// Blocking request operations; each returns one of the codes of ResultCodes.h.
// HttpFetch sends POST with an empty body (and a Range header when the sink holds a part).
// `limitWholeRequest`: the time-out also bounds the whole request (small answers only).
// `caBundle`: the PEM file a verified peer is checked against; empty: the system's trust store.
int HttpFetch(int timeoutMs, CMyHTTP& sink, const QString& userName, const QString& password,
              const QString& url, QString& target, bool verifyCertificate,
              bool limitWholeRequest = false, const QString& caBundle = QString());
// Camera requests with a URL-encoded form body, sent as UTF-8.
int HttpPostForm(CMyHTTP& sink, QString& target, const QString& userName, const QString& password,
                 const QString& url, const QString& formData, int timeoutMs,
                 bool limitWholeRequest = false);
// GET of at most the first 102,400 body bytes, decoded as UTF-8 up to the first zero byte. The
// time-out bounds the whole request.
int HttpGetText(const QString& userName, const QString& password, const QString& url, QString& text,
                int timeoutMs);

// Process-wide set-up of the HTTP layer. HttpInitialize runs once before any thread starts.
void HttpInitialize();
