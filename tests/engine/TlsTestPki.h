// Certificates for the TLS tests, made with OpenSSL's API: a test CA, leaf
// certificates it signs, and self-signed ones, written as PEM files into a
// private temporary folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace tlstest {

struct KeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct CertFree { void operator()(X509* c) const { X509_free(c); } };
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

struct KeyCert {
    KeyPtr key;
    CertPtr cert;
};

// A new P-256 key.
KeyPtr MakeKey();
// A CA certificate (self-signed, CA:TRUE) named `commonName`.
KeyCert MakeCA(const std::string& commonName);
// A server certificate for the subjectAltName entries `altNames`
// (e.g. "DNS:localhost", "IP:127.0.0.1"), signed by `issuer`, or self-signed
// when `issuer` is null.
KeyCert MakeServerCert(const std::string& commonName, const std::vector<std::string>& altNames,
                       const KeyCert* issuer);

// SHA-256 over the certificate's DER bytes, "AB:CD:..." upper-case.
std::string Fingerprint(X509* cert);

// A mkdtemp folder removed with its files at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    // Writes the certificate as PEM to `name` in the folder; returns the path.
    std::string WritePem(const std::string& name, X509* cert) const;

private:
    std::string path_;
};

}  // namespace tlstest
