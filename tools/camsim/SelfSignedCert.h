#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace camsim {

// A self-signed EC certificate made at start for the https cameras (CN "camsim", one year).
class SelfSignedCert {
public:
    SelfSignedCert();
    ~SelfSignedCert();
    SelfSignedCert(const SelfSignedCert&) = delete;
    SelfSignedCert& operator=(const SelfSignedCert&) = delete;

    bool Valid() const { return cert_ != nullptr && key_ != nullptr; }
    X509* Certificate() const { return cert_; }
    EVP_PKEY* Key() const { return key_; }

private:
    X509* cert_ = nullptr;
    EVP_PKEY* key_ = nullptr;
};

}  // namespace camsim
