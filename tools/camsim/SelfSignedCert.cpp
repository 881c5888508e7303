/*
 * Makes a P-256 key and a one-year certificate signed with it, whose subject and issuer are both
 * CN "camsim". Any failure leaves the certificate null, so Valid() reports false; the destructor
 * frees whatever was made.
 */
#include "SelfSignedCert.h"

#include <openssl/ec.h>
#include <openssl/x509v3.h>

namespace camsim {

SelfSignedCert::SelfSignedCert() {
    key_ = EVP_EC_gen("prime256v1");
    if (key_ == nullptr) return;
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Starting validity an hour back lets a client whose clock is slightly behind still accept the
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 365L * 24 * 3600);
    X509_set_pubkey(cert, key_);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("camsim"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    // On a failed signature the key is kept and later freed by the destructor.
    if (X509_sign(cert, key_, EVP_sha256()) == 0) {
        X509_free(cert);
        return;
    }
    cert_ = cert;
}

SelfSignedCert::~SelfSignedCert() {
    X509_free(cert_);
    EVP_PKEY_free(key_);
}

}  // namespace camsim
