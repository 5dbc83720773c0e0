/*
 * Puts the program's own trust rules into libcurl's OpenSSL handshakes. ConfigureTls registers
 * Context, which libcurl runs on a new SSL_CTX before the handshake; it sets the store, the
 * expected name and Verify, and leaves the connection in the context for Verify to find. The
 * connection is held as a bare pointer, so it must outlive the handle's use of it.
 */
#include "protocols/webdav/DavTls.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <mutex>

#include "engine/TlsLayer.h"
#include "protocols/webdav/DavHttp.h"

namespace dav {

struct CTlsCallbacks {
    static int ContextIndex() {
        static std::once_flag once;
        static int index = -1;
        // The slot number is shared by the whole process; call_once keeps connections on different
        // threads from reserving different ones.
        std::call_once(once, [] { index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr); });
        return index;
    }

    static int Verify(int ok, X509_STORE_CTX* store) {
        if (ok) return 1;
        auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto* self = ssl ? static_cast<CHttpConnection*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ContextIndex()))
                         : nullptr;
        if (!self) return 0;
        const SAddress& server = self->fServer;
        // This takes the server's own certificate, not the chain link that failed, so the
        // fingerprint looked up is the server's even when an issuer is at fault.
        TlsPeerCheck check = TlsCheckCertificate(X509_STORE_CTX_get0_cert(store), X509_STORE_CTX_get_error(store),
                                                 server.host, server.port);
        if (check.hasCertificate && TlsIsAccepted(check.hostPort, check.fingerprint)) {
            // Accepted for this server before: the chain's verdict no longer stands in the way.
            X509_STORE_CTX_set_error(store, X509_V_OK);
            return 1;
        }
        // Keeps the first refusal if Verify runs again before it is collected.
        if (!self->fRefused) self->fRefused = std::move(check);
        return 0;
    }

    static CURLcode Context(CURL*, void* context, void* data) {
        auto* ctx = static_cast<SSL_CTX*>(context);
        auto* self = static_cast<CHttpConnection*>(data);
        // The set1 call below takes its own reference, so freeing libcurl's context leaves the
        // shared store alive.
        SSL_CTX* shared = TlsSharedContext();
        // The program's trust: the system's store and the CA files added to it.
        if (shared) SSL_CTX_set1_cert_store(ctx, SSL_CTX_get_cert_store(shared));
        X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
        const std::string& host = self->fServer.host;
        if (host.find(':') != std::string::npos || host.find_first_not_of("0123456789.") == std::string::npos) {
            if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) return CURLE_SSL_CERTPROBLEM;
        } else {
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            if (X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) != 1) return CURLE_SSL_CERTPROBLEM;
        }
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &Verify);
        if (SSL_CTX_set_ex_data(ctx, ContextIndex(), self) != 1) return CURLE_SSL_CERTPROBLEM;
        return CURLE_OK;
    }
};

void ConfigureTls(CURL* handle, CHttpConnection* connection) {
    // libcurl verifies the chain with the callback above; the name is part of that verification.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // libcurl's separate name check would still refuse a mismatched name that Verify let through
    // because the user had accepted that certificate.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &CTlsCallbacks::Context);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, connection);
}

}  // namespace dav
