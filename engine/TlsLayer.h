// The TLS layer of explicit FTPS: one shared client context, random seeding,
// new client connections over already connected sockets, and the trust
// decision for the server's certificate.
//
// The handshake never fails because of the certificate: the verification
// callback only records OpenSSL's verdict. After the handshake the caller asks
// TlsAskOrAccept (or TlsCheckPeer) whether to go on; an untrusted certificate
// is then shown to the user once per server and fingerprint, and an
// acceptance is remembered in the user-defaults store.
//
// Handshakes, reads, writes and shutdowns are the TLS socket layer's
// (SocketLayer.h). Every function here is safe to call from several worker
// threads.
#pragma once

#include <functional>
#include <string>

#include <openssl/ssl.h>

#include "platform/UString.h"

namespace plat {
class UserDefaults;
}

// --- The connection factory ---

// A new client connection bound to the connected socket `fd`, ready for
// SSL_connect, or null when OpenSSL cannot make one (see TlsErrorQueueText).
// `host` (name or IP literal, may be null or empty) sets SNI for a name and
// the name or address the certificate must match. The caller owns the result
// (a TlsSocketLayer takes it and frees it).
SSL* ftp_ssl_new(int fd, const char* host);
// Seeds from the default seed file when one exists; OpenSSL also seeds itself.
void ftp_ssl_init();
// Creates the shared context once (thread-safe); later calls do nothing.
void ftp_ssl_ctx_init();
// Records the first verification failure on the connection and lets the
// handshake go on (the decision is taken afterwards by TlsCheckPeer).
int ftp_ssl_verify_callback(int ok, X509_STORE_CTX* ctx);
// Writes the seed file back (registered at exit after a successful load).
void ftp_ssl_write_rnd();

// The shared context (created on first use). Never null after a successful
// creation; null when OpenSSL could not create it.
SSL_CTX* TlsSharedContext();

// --- Trust ---

// Trusts the CA certificates of a PEM file besides the system's, for every
// connection made from now on. False when the file cannot be loaded.
// The variable OSTREL_EXTRA_CA_FILE names one more such file, read when the
// context is created.
bool TlsAddTrustedCAFile(const std::string& path);
constexpr const char* kTlsExtraCAFileVariable = "OSTREL_EXTRA_CA_FILE";

// The verdict on the server's certificate after the handshake.
struct TlsPeerCheck {
    bool trusted = false;        // chain and host name verified
    bool hasCertificate = false; // the server sent a certificate
    std::string hostPort;        // "host:port" ("[v6]:port"), the acceptance key
    std::string fingerprint;     // SHA-256 of the certificate, "AB:CD:..." (upper-case hex)
    std::string subject;         // one-line distinguished names (RFC 2253 form)
    std::string issuer;
    long verifyCode = 0;         // X509_V_OK when trusted
    std::string verifyError;     // OpenSSL's text for verifyCode
};

// Checks the finished handshake of `ssl` against the system's trust store,
// the registered CA files and `host` (name or IP literal).
TlsPeerCheck TlsCheckPeer(SSL* ssl, const std::string& host, int port);
// The same verdict for a certificate whose chain OpenSSL judged `verifyCode`
// (a connection made by another library's handshake).
TlsPeerCheck TlsCheckCertificate(X509* certificate, long verifyCode, const std::string& host, int port);

// "host:port", with brackets around an IPv6 literal.
std::string TlsHostPortKey(const std::string& host, int port);

// --- Remembered acceptances ---

// User-defaults key: dictionary "host:port" -> array of fingerprints.
constexpr const char* kTlsAcceptedCertsKey = "TLSAcceptedCerts";

// The store used by the functions below; null restores
// plat::UserDefaults::Standard(). The store must outlive its use.
void TlsSetAcceptanceStore(plat::UserDefaults* store);
bool TlsIsAccepted(const std::string& hostPort, const std::string& fingerprint);
// Adds the fingerprint for the server and writes the store to its file.
// False when the store refused the value or could not be written (the
// acceptance then still holds until the program ends).
bool TlsRememberAcceptance(const std::string& hostPort, const std::string& fingerprint);

// --- The question ---

// Localized question key; its text takes host, fingerprint, subject, issuer
// and OpenSSL's reason, in that order, as %@.
constexpr const char* kTlsUntrustedKey = "MsgTLSUntrusted";
// The question text for an untrusted certificate.
plat::UString TlsQuestionText(const TlsPeerCheck& check);

// Asks the user and returns the answer code (1 accepts; any other refuses).
using TlsAskFn = std::function<int(const plat::UString& text)>;
constexpr int kTlsAnswerAccept = 1;

// The one call for a caller after a successful handshake: true when the
// certificate is trusted or was accepted before for this server; otherwise
// asks (when `ask` is set), remembers an acceptance and returns whether the
// user accepted. A refusal is not remembered. `check` (optional) receives
// the verdict, for the transcript or the error text.
bool TlsAskOrAccept(SSL* ssl, const std::string& host, int port, const TlsAskFn& ask,
                    TlsPeerCheck* check = nullptr);

// --- Data connections ---

// Makes `data` (not yet handshaken) resume the session of the established
// control connection `control`, as servers that require session reuse demand.
// False when the control connection has no resumable session.
// The control connection must have exchanged some traffic after its
// handshake (e.g. read the reply to a command) before the first data
// connection, so that it has read the session ticket a TLS 1.3 server sends
// after the handshake. Every data connection may reuse the same control
// session; TLS 1.3 is not capped for this.
bool TlsReuseSession(SSL* data, SSL* control);

// --- Errors ---

// OpenSSL's queued errors of this thread as one line (empties the queue);
// "" when there is none.
std::string TlsErrorQueueText();
