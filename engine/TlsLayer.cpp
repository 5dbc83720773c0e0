#include "engine/TlsLayer.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include "platform/StringTable.h"
#include "platform/UserDefaults.h"

namespace {

// RAND_file_name's buffer.
constexpr std::size_t kSeedNameSize = 256;
// RAND_load_file: read the whole file.
constexpr long kSeedReadAll = -1;
// Highest protocol version offered; 0 lets OpenSSL and the server choose.
// No cap at TLS 1.2: resuming TLS 1.3 sessions on data connections works with
// servers that require reuse, while a server with a legacy TLS 1.2 cipher list
// (which the system's security level refuses) is only reachable over TLS 1.3.
constexpr int kTlsMaxVersion = 0;

std::once_flag gContextOnce;
std::once_flag gSeedExitOnce;
SSL_CTX* gContext = nullptr;
// Ex-data slot of an SSL: the first verification error (0 = none seen).
int gVerifyErrorIndex = -1;

std::atomic<plat::UserDefaults*> gAcceptanceStore{nullptr};
// Serialises read-modify-write of the acceptance dictionary.
std::mutex gAcceptanceMutex;

void LoadExtraCAFromEnvironment(SSL_CTX* ctx) {
    const char* path = std::getenv(kTlsExtraCAFileVariable);
    if (path == nullptr || *path == '\0') return;
    if (SSL_CTX_load_verify_file(ctx, path) != 1) {
        std::fprintf(stderr, "%s: cannot load CA file %s: %s\n", kTlsExtraCAFileVariable, path,
                     TlsErrorQueueText().c_str());
    }
}

// Every handshake checks its chain against the one shared trust store. OpenSSL
// works out a certificate's details (key ids, flags) on its first check and
// stores them in it; two handshakes checking against a CA nobody used yet
// would fill and read those details at the same time. Filled here, while no
// handshake can use the store, they are only read afterwards.
void FillTrustedDetails(SSL_CTX* ctx) {
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    if (store == nullptr || X509_STORE_lock(store) != 1) return;
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
        X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
        // Purpose -1 checks nothing: the call only fills the details.
        if (cert != nullptr) (void)X509_check_purpose(cert, -1, 0);
    }
    (void)X509_STORE_unlock(store);
}

void CreateContext() {
    gVerifyErrorIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) {
        std::fprintf(stderr, "TLS context creation failed: %s\n", TlsErrorQueueText().c_str());
        return;
    }
    SSL_CTX_set_options(ctx, SSL_OP_ALL);
    if (kTlsMaxVersion != 0) SSL_CTX_set_max_proto_version(ctx, kTlsMaxVersion);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, ftp_ssl_verify_callback);
    if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
        // Without the system store only registered CAs are trusted; the user
        // is asked about every other certificate, so going on is safe.
        std::fprintf(stderr, "TLS: system trust paths not loaded: %s\n",
                     TlsErrorQueueText().c_str());
    }
    LoadExtraCAFromEnvironment(ctx);
    FillTrustedDetails(ctx);
    gContext = ctx;
}

bool IsIPv4Literal(const std::string& host) {
    in_addr addr{};
    return inet_pton(AF_INET, host.c_str(), &addr) == 1;
}

bool IsIPv6Literal(const std::string& host) {
    in6_addr addr{};
    return inet_pton(AF_INET6, host.c_str(), &addr) == 1;
}

// "[::1]" gives "::1"; other texts stay.
std::string StripBrackets(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

bool IsIPLiteral(const std::string& host) { return IsIPv4Literal(host) || IsIPv6Literal(host); }

// SNI for a name, and the name or address the certificate must carry.
bool ApplyHost(SSL* ssl, const char* hostText) {
    if (hostText == nullptr || *hostText == '\0') return true;
    std::string host = StripBrackets(hostText);
    if (IsIPLiteral(host))
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
}

long RecordedVerifyError(SSL* ssl) {
    if (gVerifyErrorIndex < 0) return X509_V_OK;
    return static_cast<long>(reinterpret_cast<std::intptr_t>(SSL_get_ex_data(ssl, gVerifyErrorIndex)));
}

std::string NameText(const X509_NAME* name) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr) return {};
    std::string text;
    if (X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253) >= 0) {
        char* data = nullptr;
        long len = BIO_get_mem_data(bio, &data);
        if (len > 0 && data != nullptr) text.assign(data, static_cast<std::size_t>(len));
    }
    BIO_free(bio);
    return text;
}

std::string Sha256Fingerprint(X509* cert) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (X509_digest(cert, EVP_sha256(), md, &len) != 1) return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < len; ++i) {
        if (i > 0) text += ':';
        text += kHex[md[i] >> 4];
        text += kHex[md[i] & 0x0F];
    }
    return text;
}

// X509_V_OK when the certificate names `host`; the mismatch code otherwise.
long CheckHostMatch(X509* cert, const std::string& hostText) {
    std::string host = StripBrackets(hostText);
    if (host.empty()) return X509_V_ERR_HOSTNAME_MISMATCH;  // nothing to match: not verified
    if (IsIPLiteral(host))
        return X509_check_ip_asc(cert, host.c_str(), 0) == 1 ? X509_V_OK : X509_V_ERR_IP_ADDRESS_MISMATCH;
    return X509_check_host(cert, host.c_str(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1
               ? X509_V_OK
               : X509_V_ERR_HOSTNAME_MISMATCH;
}

plat::UserDefaults& AcceptanceStore() {
    plat::UserDefaults* store = gAcceptanceStore.load();
    return store != nullptr ? *store : plat::UserDefaults::Standard();
}

plat::UString U(const std::string& utf8) {
    // Certificate texts come from OpenSSL's escaped one-line form: valid
    // UTF-8 in practice; a broken one shows as "?" rather than failing.
    return plat::UString::FromUTF8(utf8).value_or(plat::UString::Lit("?"));
}

}  // namespace

// --- The connection factory ---

void ftp_ssl_write_rnd() {
    char name[kSeedNameSize];
    if (RAND_file_name(name, sizeof name) == nullptr) return;
    // At exit nobody can act on a failed write; the next start seeds anew.
    (void)RAND_write_file(name);
}

void ftp_ssl_init() {
    char name[kSeedNameSize];
    if (RAND_file_name(name, sizeof name) == nullptr) return;
    struct stat st {};
    // No seed file is the usual case: OpenSSL 3 seeds itself from the system.
    if (stat(name, &st) != 0) return;
    if (RAND_load_file(name, kSeedReadAll) <= 0) {
        // An unreadable seed file costs nothing: OpenSSL's own seeding stands.
        // Its errors must not linger, or SSL_get_error would misreport later calls.
        ERR_clear_error();
        return;
    }
    if (RAND_status() == 1) std::call_once(gSeedExitOnce, [] { std::atexit(ftp_ssl_write_rnd); });
}

void ftp_ssl_ctx_init() { std::call_once(gContextOnce, CreateContext); }

SSL_CTX* TlsSharedContext() {
    ftp_ssl_ctx_init();
    return gContext;
}

int ftp_ssl_verify_callback(int ok, X509_STORE_CTX* ctx) {
    if (ok) return 1;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(ctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (ssl != nullptr && RecordedVerifyError(ssl) == X509_V_OK) {
        auto code = static_cast<std::intptr_t>(X509_STORE_CTX_get_error(ctx));
        // A failed ex-data write only loses the detail: SSL_get_verify_result still holds a failure.
        (void)SSL_set_ex_data(ssl, gVerifyErrorIndex, reinterpret_cast<void*>(code));
    }
    return 1;  // decided after the handshake, so that the user can be asked
}

SSL* ftp_ssl_new(int fd, const char* host) {
    ftp_ssl_init();
    SSL_CTX* ctx = TlsSharedContext();
    if (ctx == nullptr) return nullptr;
    SSL* ssl = SSL_new(ctx);
    if (ssl == nullptr) return nullptr;
    if (SSL_set_fd(ssl, fd) != 1 || !ApplyHost(ssl, host)) {
        SSL_free(ssl);
        return nullptr;
    }
    SSL_set_mode(ssl, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return ssl;
}

// --- Trust ---

bool TlsAddTrustedCAFile(const std::string& path) {
    SSL_CTX* ctx = TlsSharedContext();
    if (ctx == nullptr) return false;
    if (SSL_CTX_load_verify_file(ctx, path.c_str()) == 1) {
        FillTrustedDetails(ctx);
        return true;
    }
    ERR_clear_error();  // reported through the result
    return false;
}

std::string TlsHostPortKey(const std::string& host, int port) {
    std::string bare = StripBrackets(host);
    std::string shown = IsIPv6Literal(bare) ? "[" + bare + "]" : bare;
    return shown + ":" + std::to_string(port);
}

TlsPeerCheck TlsCheckPeer(SSL* ssl, const std::string& host, int port) {
    X509* cert = ssl != nullptr ? SSL_get0_peer_certificate(ssl) : nullptr;
    long code = ssl != nullptr ? RecordedVerifyError(ssl) : X509_V_OK;
    if (ssl != nullptr && code == X509_V_OK) code = SSL_get_verify_result(ssl);
    return TlsCheckCertificate(cert, code, host, port);
}

TlsPeerCheck TlsCheckCertificate(X509* cert, long code, const std::string& host, int port) {
    TlsPeerCheck check;
    check.hostPort = TlsHostPortKey(host, port);
    if (cert == nullptr) {
        check.verifyCode = X509_V_ERR_UNSPECIFIED;
        check.verifyError = "the server sent no certificate";
        return check;
    }
    check.hasCertificate = true;
    check.fingerprint = Sha256Fingerprint(cert);
    check.subject = NameText(X509_get_subject_name(cert));
    check.issuer = NameText(X509_get_issuer_name(cert));
    // Checked here too, so that a connection made without a host (or for
    // another one) is not taken as verified.
    if (code == X509_V_OK) code = CheckHostMatch(cert, host);
    check.verifyCode = code;
    check.verifyError = X509_verify_cert_error_string(code);
    check.trusted = code == X509_V_OK && !check.fingerprint.empty();
    return check;
}

// --- Remembered acceptances ---

void TlsSetAcceptanceStore(plat::UserDefaults* store) { gAcceptanceStore.store(store); }

bool TlsIsAccepted(const std::string& hostPort, const std::string& fingerprint) {
    if (fingerprint.empty()) return false;
    std::lock_guard lock(gAcceptanceMutex);
    auto all = AcceptanceStore().GetDictionary(kTlsAcceptedCertsKey);
    if (!all) return false;
    auto it = all->find(hostPort);
    if (it == all->end() || it->second.AsArray() == nullptr) return false;
    for (const plat::Value& v : *it->second.AsArray()) {
        const plat::UString* s = v.AsString();
        if (s != nullptr && s->ToUTF8() == fingerprint) return true;
    }
    return false;
}

bool TlsRememberAcceptance(const std::string& hostPort, const std::string& fingerprint) {
    if (fingerprint.empty() || hostPort.empty()) return false;
    auto text = plat::UString::FromUTF8(fingerprint);
    if (!text) return false;
    std::lock_guard lock(gAcceptanceMutex);
    plat::UserDefaults& store = AcceptanceStore();
    plat::Dictionary all = store.GetDictionary(kTlsAcceptedCertsKey).value_or(plat::Dictionary{});
    plat::Array prints;
    if (auto it = all.find(hostPort); it != all.end() && it->second.AsArray() != nullptr)
        prints = *it->second.AsArray();
    for (const plat::Value& v : prints)
        if (v.AsString() != nullptr && v.AsString()->ToUTF8() == fingerprint) return true;
    prints.emplace_back(*text);
    all[hostPort] = plat::Value(std::move(prints));
    if (!store.Set(kTlsAcceptedCertsKey, plat::Value(std::move(all)))) return false;
    return store.Synchronize();
}

// --- The question ---

plat::UString TlsQuestionText(const TlsPeerCheck& check) {
    plat::UString templ = plat::LocalizedString(kTlsUntrustedKey);
    std::vector<plat::FormatArg> args = {
        plat::FormatArg::Obj(U(check.hostPort)), plat::FormatArg::Obj(U(check.fingerprint)),
        plat::FormatArg::Obj(U(check.subject)), plat::FormatArg::Obj(U(check.issuer)),
        plat::FormatArg::Obj(U(check.verifyError))};
    if (auto text = plat::Format(templ, args)) return *text;
    // A translation with broken placeholders must not hide the details.
    return U(templ.ToUTF8() + "\n" + check.hostPort + "\n" + check.fingerprint + "\n" + check.subject +
             "\n" + check.issuer + "\n" + check.verifyError);
}

bool TlsAskOrAccept(SSL* ssl, const std::string& host, int port, const TlsAskFn& ask,
                    TlsPeerCheck* checkOut) {
    TlsPeerCheck check = TlsCheckPeer(ssl, host, port);
    bool goOn = check.trusted;
    if (!goOn && check.hasCertificate && !check.fingerprint.empty()) {
        goOn = TlsIsAccepted(check.hostPort, check.fingerprint);
        if (!goOn && ask && ask(TlsQuestionText(check)) == kTlsAnswerAccept) {
            goOn = true;
            // A failed write keeps the acceptance for this run only; the
            // question then comes again after a restart, which is safe.
            (void)TlsRememberAcceptance(check.hostPort, check.fingerprint);
        }
    }
    if (checkOut != nullptr) *checkOut = std::move(check);
    return goOn;
}

// --- Data connections ---

bool TlsReuseSession(SSL* data, SSL* control) {
    if (data == nullptr || control == nullptr) return false;
    SSL_SESSION* session = SSL_get1_session(control);
    if (session == nullptr) return false;
    bool ok = SSL_SESSION_is_resumable(session) == 1 && SSL_set_session(data, session) == 1;
    SSL_SESSION_free(session);
    return ok;
}

// --- Errors ---

std::string TlsErrorQueueText() {
    std::string text;
    char buf[256];
    for (unsigned long e = ERR_get_error(); e != 0; e = ERR_get_error()) {
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty()) text += "; ";
        text += buf;
    }
    return text;
}
