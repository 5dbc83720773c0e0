// TLS on the control and data connections: handshakes, the certificate
// decision, reads and writes.
#include <fcntl.h>
#include <openssl/err.h>
#include <poll.h>

#include <cerrno>
#include <string>

#include "engine/ErrorKeeper.h"
#include "engine/FtpConnection.h"
#include "engine/TlsLayer.h"

int ZIziConnection::TlsRead(SSL* ssl, char* buffer, int length, bool* wouldBlock) {
    ERR_clear_error();
    errno = 0;
    const int read = SSL_read(ssl, buffer, length);
    if (read > 0) return read;
    const int error = SSL_get_error(ssl, read);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        *wouldBlock = true;
        return -1;
    }
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    // Many servers close the data connection without a TLS close alert; the
    // end of the stream is then the end of the data, and the control reply
    // says whether the transfer was complete.
    const unsigned long queued = ERR_peek_error();
    if ((error == SSL_ERROR_SYSCALL && errno == 0) ||
        (error == SSL_ERROR_SSL && ERR_GET_REASON(queued) == SSL_R_UNEXPECTED_EOF_WHILE_READING)) {
        ERR_clear_error();
        return 0;
    }
    return -1;
}

int ZIziConnection::TlsWrite(SSL* ssl, const char* buffer, int length, bool* wouldBlock) {
    ERR_clear_error();
    const int written = SSL_write(ssl, buffer, length);
    if (written > 0) return written;
    const int error = SSL_get_error(ssl, written);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        *wouldBlock = true;
        return -1;
    }
    return -1;
}

void ZIziConnection::ShutdownSsl(SSL** ssl, bool* established) {
    if (*ssl) {
        // The close alert is a courtesy; the socket closes right after either way.
        if (*established) (void)SSL_shutdown(*ssl);
        SSL_free(*ssl);
    }
    *ssl = nullptr;
    *established = false;
}

void ZIziConnection::TranscriptTlsFailure(const char* what) {
    std::string line = std::string(what) + ": " + TlsErrorQueueText() + "\r";
    SendToTranscript(line.c_str(), kRTFWarning);
}

bool ZIziConnection::TlsHandshake(SSL* ssl, int socket) {
    // TLS never blocks in the socket: every wait of the stream is the
    // engine's, so a stop or disconnect request ends it.
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) return false;
    const double start = WaitClock();
    for (;;) {
        ERR_clear_error();
        const int result = SSL_connect(ssl);
        if (result == 1) return true;
        const int error = SSL_get_error(ssl, result);
        short events = 0;
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_X509_LOOKUP)
            events = POLLIN;
        else if (error == SSL_ERROR_WANT_WRITE)
            events = POLLOUT;
        else
            return false;  // a real failure: repeating it would loop for ever
        // The wait only paces the loop; its result is read by the next
        // SSL_connect. A stop ends the handshake only while connecting.
        (void)WaitOnSocket(socket, events, fTimings.socketTimeout, SWatch{fAbandonOnStop, true});
        if (fDisconnectRequest.Get()) {
            fError = FtpDiscErr;
            return false;
        }
        if (fAbandonOnStop && ThreadShouldStop()) {
            fError = FtpUserErr;
            return false;
        }
        if (WaitClock() - start > fTimings.replyInactivityLimit) {
            ReportInactivity(false);
            return false;
        }
    }
}

int ZIziConnection::AskQuestion(ZOvaError code, const void* request) {
    CErrorKeeper keepError(*this);
    fError = code;
    return ForwardMsgAndWait(request, nullptr, nullptr);
}

bool ZIziConnection::CheckServerCertificate() {
    const TlsAskFn ask = [this](const plat::UString& text) { return AskQuestion(FtpTlsQuestion, &text); };
    TlsPeerCheck check;
    if (TlsAskOrAccept(fCtrlSsl, fAddress.str(), fControlPort, ask, &check)) return true;
    std::string line = "The server's certificate was not accepted (" + check.verifyError + ").\r";
    SendToTranscript(line.c_str(), kRTFWarning);
    fTlsRefusal = check.verifyError;
    return false;
}

bool ZIziConnection::StartControlTls() {
    fTlsOn = true;
    ShutdownSsl(&fCtrlSsl, &fCtrlSslOn);
    fCtrlSsl = ftp_ssl_new(fCtrlSocket, fAddress.c_str());
    if (!fCtrlSsl) {
        TranscriptTlsFailure("TLS connection could not be made");
        fError = FtpReplyErr;
        return false;
    }
    if (!TlsHandshake(fCtrlSsl, fCtrlSocket)) {
        TranscriptTlsFailure("TLS handshake failed");
        if (fError != FtpDiscErr && fError != FtpUserErr) fError = FtpReplyErr;
        ShutdownSsl(&fCtrlSsl, &fCtrlSslOn);
        return false;
    }
    fCtrlSslOn = true;
    if (!CheckServerCertificate()) {
        // Its own error: the server's last reply has nothing to say about the certificate.
        fError = FtpTlsNotTrusted;
        ShutdownSsl(&fCtrlSsl, &fCtrlSslOn);
        return false;
    }
    return true;
}

// The data connection must show the certificate the control connection showed.
bool ZIziConnection::SameCertificateAsControl() {
    X509* control = SSL_get1_peer_certificate(fCtrlSsl);
    X509* data = SSL_get1_peer_certificate(fDataSsl);
    const bool same = control && data && X509_cmp(control, data) == 0;
    X509_free(control);
    X509_free(data);
    return same;
}

bool ZIziConnection::StartDataTls() {
    fDataSsl = ftp_ssl_new(fDataSocket, fAddress.c_str());
    if (!fDataSsl) {
        TranscriptTlsFailure("TLS data connection could not be made");
        fError = FtpInitErr;
        return false;
    }
    if (fCtrlSsl && !TlsReuseSession(fDataSsl, fCtrlSsl))
        SendToTranscript("The control connection's TLS session cannot be reused.\r", kRTFNotice);
    if (!TlsHandshake(fDataSsl, fDataSocket)) {
        TranscriptTlsFailure("TLS handshake of the data connection failed");
        if (fError != FtpDiscErr && fError != FtpUserErr) fError = FtpInitErr;
        return false;
    }
    fDataSslOn = true;
    if (fCtrlSsl && !SameCertificateAsControl()) {
        SendToTranscript("The data connection showed another certificate.\r", kRTFWarning);
        fError = FtpInitErr;
        return false;
    }
    return true;
}
