/*
 * Generates test certificates with OpenSSL at run time and writes them as PEM files. It makes one
 * P-256 CA and four server certificates. MakeCertificate builds and signs each one from a
 * CertSpec, and WritePair writes the certificate and the key to separate files. The four server
 * certificates share one key, so they differ only in signer, validity or names. Shared builds the
 * set once per process in a temporary folder.
 */
#include "support/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// Seconds in a day, used for validity offsets from now.
constexpr long kDay = 24 * 60 * 60;
// Subject alternative names in OpenSSL config syntax, so both the host name and the IP address
// match.
constexpr char kLocalNames[] = "DNS:localhost,IP:127.0.0.1";

// A fresh EC key on curve P-256, freed by the unique_ptr.
KeyPtr NewKey() { return KeyPtr(EVP_EC_gen("P-256"), &EVP_PKEY_free); }

void AddExtension(X509* cert, X509V3_CTX& context, int nid, const char* value) {
    // Parses value as OpenSSL config text for this extension; context supplies the subject and
    // issuer for values such as hash and keyid.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) throw std::runtime_error("certificate extension");
    // X509_add_ext stores a copy, so the local extension is freed right after.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

struct CertSpec {
    const char* commonName;
    const char* altNames;  // nullptr: none
    bool isCa = false;
    // Starting a day in the past keeps a fresh certificate valid even when the verifying clock
    // runs a little behind.
    long validFrom = -kDay;  // seconds from now
    long validTo = 30 * kDay;
};

// Signs with the issuer's key; a null issuer makes the certificate self-signed.
CertPtr MakeCertificate(const CertSpec& wanted, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
    // Increments on every call, so certificates from one process never share a serial.
    static long serial = 1;
    CertPtr cert(X509_new(), &X509_free);
    // Version value 2 encodes X.509 v3, which the extensions below require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    // Offsets are seconds from now; the expired spec passes -30 days and -1 day, which places the
    // whole window in the past.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), wanted.validFrom);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), wanted.validTo);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* subject = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("FUT tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(wanted.commonName), -1, -1, 0);
    // Without an issuer, the issuer name equals the subject, which makes the certificate
    // self-signed.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : subject);

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // For a self-signed certificate, the certificate acts as its own issuer in the context.
    X509V3_set_ctx(&context, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
    AddExtension(cert.get(), context, NID_basic_constraints,
                 wanted.isCa ? "critical,CA:TRUE" : "critical,CA:FALSE");
    AddExtension(cert.get(), context, NID_key_usage,
                 wanted.isCa ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    // hash derives the identifier from this public key; keyid:always on the next line copies the
    // issuer's, which links the chain.
    AddExtension(cert.get(), context, NID_subject_key_identifier, "hash");
    if (issuer) AddExtension(cert.get(), context, NID_authority_key_identifier, "keyid:always");
    if (!wanted.isCa) AddExtension(cert.get(), context, NID_ext_key_usage, "serverAuth");
    if (wanted.altNames) AddExtension(cert.get(), context, NID_subject_alt_name, wanted.altNames);
    // Without an issuer key, the certificate is signed with its own key, using SHA-256.
    if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        throw std::runtime_error("certificate signature");
    return cert;
}

void WritePem(const QString& path, X509* cert, EVP_PKEY* key) {
    BIO* out = BIO_new_file(QFile::encodeName(path).constData(), "w");
    if (!out) throw std::runtime_error("certificate file");
    if (cert) PEM_write_bio_X509(out, cert);
    // The private key is written unencrypted: no cipher and no passphrase.
    if (key) PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    BIO_free(out);
}

TlsFiles WritePair(const QDir& folder, const QString& stem, X509* cert, EVP_PKEY* key) {
    // For the stem trusted, this yields trusted.crt and trusted.key in the folder.
    TlsFiles files{folder.filePath(stem + ".crt"), folder.filePath(stem + ".key")};
    WritePem(files.certFile, cert, nullptr);
    WritePem(files.keyFile, nullptr, key);
    return files;
}

}  // namespace

TestCertificates::TestCertificates(const QString& folderPath) {
    const QDir folder(folderPath);
    KeyPtr caKey = NewKey();
    // Aggregate init sets commonName, altNames and isCa; the validity keeps its defaults.
    CertPtr ca = MakeCertificate({"FUT Test CA", nullptr, true}, caKey.get(), nullptr, nullptr);
    caFile_ = folder.filePath("test-ca.crt");
    WritePem(caFile_, ca.get(), nullptr);

    KeyPtr key = NewKey();
    CertPtr trusted = MakeCertificate({"localhost", kLocalNames}, key.get(), ca.get(), caKey.get());
    trusted_ = WritePair(folder, "trusted", trusted.get(), key.get());

    // Same key and names as trusted, but signed by itself, so the unknown issuer is the only thing
    // that fails.
    CertPtr selfSigned = MakeCertificate({"localhost", kLocalNames}, key.get(), nullptr, nullptr);
    selfSigned_ = WritePair(folder, "self-signed", selfSigned.get(), key.get());

    // Valid from 30 days ago until one day ago.
    CertPtr expired = MakeCertificate({"localhost", kLocalNames, false, -30 * kDay, -kDay},
                                      key.get(), ca.get(), caKey.get());
    expired_ = WritePair(folder, "expired", expired.get(), key.get());

    CertPtr wrongName = MakeCertificate({"other-host.invalid", "DNS:other-host.invalid"}, key.get(),
                                        ca.get(), caKey.get());
    wrongName_ = WritePair(folder, "wrong-name", wrongName.get(), key.get());
}

const TestCertificates& TestCertificates::Shared() {
    // The folder is declared first, so it outlives the certificates object and is removed with its
    // files at process exit.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/fut-certs-XXXXXX"));
    static TestCertificates certificates(folder.path());
    return certificates;
}
