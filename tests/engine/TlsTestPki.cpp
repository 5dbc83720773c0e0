/*
 * Builds throwaway P-256 keys and X.509 certificates in memory for tests. MakeCA and
 * MakeServerCert both start from NewCert, which leaves issuer, extensions and signature open, then
 * fill these in and sign last, because the signature covers what was set before it. A CA made
 * first can be passed as issuer for a leaf. Checked OpenSSL failures become exceptions through
 * Require. Fingerprint and TempDir turn a finished certificate into text or a PEM file.
 */
#include "engine/TlsTestPki.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace tlstest {
namespace {

// Backdating by an hour keeps a new certificate valid for a verifier whose clock runs a little
// behind.
constexpr long kValidBeforeSeconds = 3600;
constexpr long kValidAfterSeconds = 24 * 3600;
constexpr int kSerialBytes = 16;

void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

void AddName(X509_NAME* name, const std::string& commonName) {
    // Length -1 lets OpenSSL measure the string, location -1 appends and set 0 starts a new name
    // part, so O comes before CN.
    Require(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>("Ostrel Tests"), -1, -1, 0) == 1,
            "name O");
    Require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1,
            "name CN");
}

// `value` uses OpenSSL's configuration syntax, where a leading "critical," sets the critical flag.
// Key identifiers are worked out from the two certificates in the context; a self-signed one is
// passed as both.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    Require(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so the original is still ours to free.
    Require(X509_add_ext(cert, ext, -1) == 1, "add extension");
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `commonName`, valid now, not yet signed.
CertPtr NewCert(EVP_PKEY* key, const std::string& commonName) {
    CertPtr cert(X509_new());
    Require(cert != nullptr, "X509_new");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[kSerialBytes];
    Require(RAND_bytes(serial, sizeof serial) == 1, "serial");
    serial[0] &= 0x7F;  // positive
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kValidBeforeSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidAfterSeconds);
    Require(X509_set_pubkey(cert.get(), key) == 1, "pubkey");
    AddName(X509_get_subject_name(cert.get()), commonName);
    return cert;
}

}  // namespace

KeyPtr MakeKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    Require(key != nullptr, "EVP_EC_gen");
    return key;
}

KeyCert MakeCA(const std::string& commonName) {
    KeyCert ca{MakeKey(), nullptr};
    ca.cert = NewCert(ca.key.get(), commonName);
    X509_set_issuer_name(ca.cert.get(), X509_get_subject_name(ca.cert.get()));
    AddExtension(ca.cert.get(), ca.cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca.cert.get(), ca.cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // "hash" is computed from the public key, which NewCert has already set. A leaf's authority
    // key identifier is later copied from this value.
    AddExtension(ca.cert.get(), ca.cert.get(), NID_subject_key_identifier, "hash");
    // X509_sign returns the signature's length, not 1, hence the test for more than zero.
    Require(X509_sign(ca.cert.get(), ca.key.get(), EVP_sha256()) > 0, "sign CA");
    return ca;
}

KeyCert MakeServerCert(const std::string& commonName, const std::vector<std::string>& altNames,
                       const KeyCert* issuer) {
    KeyCert leaf{MakeKey(), nullptr};
    leaf.cert = NewCert(leaf.key.get(), commonName);
    // Without an issuer the leaf stands in as its own: its name, its key and its extension
    // context.
    X509* issuerCert = issuer != nullptr ? issuer->cert.get() : leaf.cert.get();
    EVP_PKEY* issuerKey = issuer != nullptr ? issuer->key.get() : leaf.key.get();
    X509_set_issuer_name(leaf.cert.get(), X509_get_subject_name(issuerCert));
    AddExtension(leaf.cert.get(), issuerCert, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(leaf.cert.get(), issuerCert, NID_ext_key_usage, "serverAuth");
    std::string sans;
    for (const std::string& n : altNames) sans += (sans.empty() ? "" : ",") + n;
    if (!sans.empty()) AddExtension(leaf.cert.get(), issuerCert, NID_subject_alt_name, sans);
    // Names its CA's key, as issued certificates do: the chain check then compares the two key ids.
    if (issuer != nullptr) AddExtension(leaf.cert.get(), issuerCert, NID_authority_key_identifier, "keyid:always");
    Require(X509_sign(leaf.cert.get(), issuerKey, EVP_sha256()) > 0, "sign leaf");
    return leaf;
}

std::string Fingerprint(X509* cert) {
    unsigned char* der = nullptr;
    // With a null `der`, i2d_X509 allocates the buffer itself, and OPENSSL_free must release it.
    int len = i2d_X509(cert, &der);
    Require(len > 0, "i2d_X509");
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLen = 0;
    bool ok = EVP_Digest(der, static_cast<std::size_t>(len), md, &mdLen, EVP_sha256(), nullptr) == 1;
    OPENSSL_free(der);
    // Checked only after the buffer is freed, so a failed digest does not leak it.
    Require(ok, "digest");
    std::string text;
    char hex[4];
    for (unsigned int i = 0; i < mdLen; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", md[i]);
        // Bytes AB and 05 give "AB:05"; a 32-byte SHA-256 digest gives 95 characters.
        text += (i > 0 ? ":" : "") + std::string(hex);
    }
    return text;
}

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "ostrel-tls-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and `templ` then holds the real path.
    Require(mkdtemp(templ.data()) != nullptr, "mkdtemp");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;  // a leftover temp folder is harmless
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::WritePem(const std::string& name, X509* cert) const {
    std::string path = path_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    Require(f != nullptr, "open PEM");
    bool ok = PEM_write_X509(f, cert) == 1;
    // fclose stands first so that the file is closed even after a failed write; its result counts
    // because buffered data may only reach the disk here.
    ok = std::fclose(f) == 0 && ok;
    Require(ok, "write PEM");
    return path;
}

}  // namespace tlstest
