/*
 * A thread-local stack of pin scopes: each constructor makes itself the thread's current scope and
 * keeps the one it replaced, and the destructor puts that one back, so scopes on one thread must
 * end in reverse order of creation.
 */
#include "net/CertificatePinning.h"

namespace {
thread_local const CertificatePinScope* currentScope = nullptr;
}

CertificatePinScope::CertificatePinScope(CertificatePinStore* store, const QString& key)
    : store_(store), key_(key), previous_(currentScope) {
    currentScope = this;
}

// Takes over another scope's store and key but becomes a new scope on the calling thread; a null
// `other` gives a scope with a null store.
CertificatePinScope::CertificatePinScope(const CertificatePinScope* other)
    : CertificatePinScope(other ? other->store_ : nullptr, other ? other->key_ : QString()) {}

CertificatePinScope::~CertificatePinScope() { currentScope = previous_; }

const CertificatePinScope* CertificatePinScope::Current() { return currentScope; }
