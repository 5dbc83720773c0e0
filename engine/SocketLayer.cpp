#include "engine/SocketLayer.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>

namespace {

bool IsWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

// ---- PlainSocketLayer

int PlainSocketLayer::Read(char* buffer, int length, bool* wouldBlock) {
    *wouldBlock = false;
    const int result = static_cast<int>(recv(fFd, buffer, static_cast<std::size_t>(length), MSG_DONTWAIT));
    if (result < 0) *wouldBlock = IsWouldBlock(errno);
    return result;
}

int PlainSocketLayer::Write(const char* buffer, int length, bool* wouldBlock) {
    *wouldBlock = false;
    const int result =
        static_cast<int>(send(fFd, buffer, static_cast<std::size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT));
    if (result < 0) *wouldBlock = IsWouldBlock(errno);
    return result;
}

// ---- TlsSocketLayer

TlsSocketLayer::TlsSocketLayer(std::unique_ptr<SocketLayer> below, SSL* ssl)
    : fBelow(std::move(below)), fSsl(ssl) {
    const int flags = fcntl(fBelow->Fd(), F_GETFL, 0);
    fNonBlocking = flags >= 0 && fcntl(fBelow->Fd(), F_SETFL, flags | O_NONBLOCK) == 0;
}

TlsSocketLayer::~TlsSocketLayer() { SSL_free(fSsl); }

bool TlsSocketLayer::NoteRetry(int error) {
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_X509_LOOKUP) {
        fWants = POLLIN;
        return true;
    }
    if (error == SSL_ERROR_WANT_WRITE) {
        fWants = POLLOUT;
        return true;
    }
    return false;
}

TlsSocketLayer::EHandshake TlsSocketLayer::HandshakeStep() {
    // A blocking socket would hold the handshake past every stop request.
    if (!fNonBlocking) return EHandshake::kFailed;
    ERR_clear_error();
    const int result = SSL_connect(fSsl);
    if (result == 1) {
        fWants = 0;
        fEstablished = true;
        return EHandshake::kDone;
    }
    // A real failure: repeating it would loop for ever.
    return NoteRetry(SSL_get_error(fSsl, result)) ? EHandshake::kWait : EHandshake::kFailed;
}

int TlsSocketLayer::Read(char* buffer, int length, bool* wouldBlock) {
    *wouldBlock = false;
    ERR_clear_error();
    errno = 0;
    const int read = SSL_read(fSsl, buffer, length);
    if (read > 0) {
        fWants = 0;
        return read;
    }
    const int error = SSL_get_error(fSsl, read);
    if (NoteRetry(error)) {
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

int TlsSocketLayer::Write(const char* buffer, int length, bool* wouldBlock) {
    *wouldBlock = false;
    ERR_clear_error();
    const int written = SSL_write(fSsl, buffer, length);
    if (written > 0) {
        fWants = 0;
        return written;
    }
    if (NoteRetry(SSL_get_error(fSsl, written))) *wouldBlock = true;
    return -1;
}

// Read-ahead keeps bytes of records not yet taken apart, which SSL_pending does not count.
bool TlsSocketLayer::HasBuffered() const { return SSL_has_pending(fSsl) == 1; }

short TlsSocketLayer::WaitEvents(short wanted) const { return fWants != 0 ? fWants : wanted; }

void TlsSocketLayer::Shutdown() {
    if (!fEstablished || fShutDown) return;
    fShutDown = true;
    // The close alert is a courtesy: on a non-blocking socket it may not
    // leave at once, and the socket closes right after either way.
    (void)SSL_shutdown(fSsl);
}
