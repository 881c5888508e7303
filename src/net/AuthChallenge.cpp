/*
 * Picks which WWW-Authenticate challenge to answer by its scheme token, which is compared in lower
 * case.
 */
#include "net/AuthChallenge.h"

namespace {

// The auth-scheme token a challenge begins with, lower case.
QByteArray SchemeOf(const QByteArray& challenge) {
    const QByteArray trimmed = challenge.trimmed();
    const qsizetype end = trimmed.indexOf(' ');
    return (end < 0 ? trimmed : trimmed.left(end)).toLower();
}

}  // namespace

ChosenChallenge ChooseChallenge(const QList<QByteArray>& challenges) {
    ChosenChallenge chosen;
    for (const QByteArray& challenge : challenges) {
        const QByteArray scheme = SchemeOf(challenge);
        // Digest is returned as soon as it is seen; only the first Basic is kept, so a later Basic
        // challenge cannot replace it.
        if (scheme == "digest") return {HttpAuthScheme::Digest, challenge};
        if (scheme == "basic" && chosen.scheme == HttpAuthScheme::AsChallenged)
            chosen = {HttpAuthScheme::Basic, challenge};
    }
    return chosen;
}
