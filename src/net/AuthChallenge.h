#pragma once

#include <QByteArray>
#include <QList>

// Which credentials a request carries.
enum class HttpAuthScheme {
    AsChallenged,  // none at first; the scheme of a later 401's challenge (Digest before Basic)
    Basic,         // Basic on the first request
    Digest,        // Digest answering a challenge already received
};

struct ChosenChallenge {
    HttpAuthScheme scheme = HttpAuthScheme::AsChallenged;
    QByteArray challenge;  // the WWW-Authenticate value chosen; empty for AsChallenged
};

// The challenge to answer among the WWW-Authenticate values of a 401: Digest when offered, else
// Basic when offered, else AsChallenged (no challenge, or only schemes not spoken here).
ChosenChallenge ChooseChallenge(const QList<QByteArray>& challenges);
