// TLS on the control and data connections: their TLS layers, the
// handshakes and the certificate decision.
#include <openssl/err.h>
#include <poll.h>

#include <cerrno>
#include <string>

#include "engine/ErrorKeeper.h"
#include "engine/FtpConnection.h"
#include "engine/TlsLayer.h"

namespace {

// What one read of a protected data connection takes at most: four full records.
constexpr std::size_t kDataTlsReadBuffer = 4 * (16384 + 256);

}  // namespace

void ZIziConnection::ShutdownSsl(std::unique_ptr<TlsSocketLayer>* layer, bool* established) {
    if (*layer) (*layer)->Shutdown();
    layer->reset();
    *established = false;
}

void ZIziConnection::TranscriptTlsFailure(const char* what) {
    std::string line = std::string(what) + ": " + TlsErrorQueueText() + "\r";
    SendToTranscript(line.c_str(), kRTFWarning);
}

bool ZIziConnection::TlsHandshake(TlsSocketLayer& layer) {
    const double start = WaitClock();
    for (;;) {
        const TlsSocketLayer::EHandshake step = layer.HandshakeStep();
        if (step == TlsSocketLayer::EHandshake::kDone) return true;
        if (step == TlsSocketLayer::EHandshake::kFailed) return false;
        // The wait only paces the loop; its result is read by the next
        // step. A stop ends the handshake only while connecting.
        (void)WaitOnSocket(layer.Fd(), layer.WaitEvents(POLLIN), fTimings.socketTimeout,
                           SWatch{fLink.abandonOnStop, true});
        if (fLink.disconnectRequest.Get()) {
            fError = FtpDiscErr;
            return false;
        }
        if (fLink.abandonOnStop && ThreadShouldStop()) {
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
    if (TlsAskOrAccept(fCtrlSsl->Ssl(), fLink.address.str(), fLink.controlPort, ask, &check)) return true;
    std::string line = "The server's certificate was not accepted (" + check.verifyError + ").\r";
    SendToTranscript(line.c_str(), kRTFWarning);
    fLink.tlsRefusal = check.verifyError;
    return false;
}

bool ZIziConnection::StartControlTls() {
    fLink.tlsOn = true;
    ShutdownSsl(&fCtrlSsl, &fCtrlSslOn);
    SSL* ssl = ftp_ssl_new(fCtrlSocket, fLink.address.c_str());
    if (!ssl) {
        TranscriptTlsFailure("TLS connection could not be made");
        fError = FtpReplyErr;
        return false;
    }
    fCtrlSsl = std::make_unique<TlsSocketLayer>(std::make_unique<PlainSocketLayer>(fCtrlSocket), ssl);
    if (!TlsHandshake(*fCtrlSsl)) {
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
    X509* control = SSL_get1_peer_certificate(fCtrlSsl->Ssl());
    X509* data = SSL_get1_peer_certificate(fDataSsl->Ssl());
    const bool same = control && data && X509_cmp(control, data) == 0;
    X509_free(control);
    X509_free(data);
    return same;
}

bool ZIziConnection::StartDataTls() {
    SSL* ssl = ftp_ssl_new(fDataSocket, fLink.address.c_str());
    if (!ssl) {
        TranscriptTlsFailure("TLS data connection could not be made");
        fError = FtpInitErr;
        return false;
    }
    // A transfer's records arrive back to back: one read of the socket takes several of them
    // (without read-ahead each record costs two reads, its header and its body).
    SSL_set_default_read_buffer_len(ssl, kDataTlsReadBuffer);
    SSL_set_read_ahead(ssl, 1);
    fDataSsl = std::make_unique<TlsSocketLayer>(std::make_unique<PlainSocketLayer>(fDataSocket), ssl);
    if (fCtrlSsl && !TlsReuseSession(fDataSsl->Ssl(), fCtrlSsl->Ssl()))
        SendToTranscript("The control connection's TLS session cannot be reused.\r", kRTFNotice);
    if (!TlsHandshake(*fDataSsl)) {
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
