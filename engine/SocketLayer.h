// The layers of a connection's byte stream. The plain layer is the socket
// itself; the TLS layer wraps the layer below and owns its SSL connection.
// Both offer the same calls, so the waits read and write a connection
// without knowing whether it is protected. Neither layer waits: a call that
// cannot go on now says so, and WaitEvents() tells what the caller must wait
// for on Fd() before trying again.
#pragma once

#include <openssl/ssl.h>

#include <memory>

class SocketLayer {
public:
    virtual ~SocketLayer() = default;

    // The socket under the whole stack (not owned: the connection closes it).
    virtual int Fd() const = 0;
    // Bytes read (0 at the end of the stream), or -1 with *wouldBlock set
    // when nothing can be read now.
    virtual int Read(char* buffer, int length, bool* wouldBlock) = 0;
    // Bytes written, or -1 with *wouldBlock set when nothing can go now. A
    // write that would block is repeated with the same bytes.
    virtual int Write(const char* buffer, int length, bool* wouldBlock) = 0;
    // Bytes the layer holds already: a read needs no wait.
    virtual bool HasBuffered() const { return false; }
    // The readiness to wait for before a call in direction `wanted`
    // (POLLIN to read, POLLOUT to write): a TLS layer may need the other one.
    virtual short WaitEvents(short wanted) const { return wanted; }
    // Ends the layer's stream politely (the TLS close alert); the socket
    // itself stays open.
    virtual void Shutdown() {}
};

// The socket: reads and writes that never block, without SIGPIPE.
class PlainSocketLayer final : public SocketLayer {
public:
    explicit PlainSocketLayer(int fd) : fFd(fd) {}
    int Fd() const override { return fFd; }
    int Read(char* buffer, int length, bool* wouldBlock) override;
    int Write(const char* buffer, int length, bool* wouldBlock) override;

private:
    int fFd;
};

// TLS over the layer below. Owns `ssl` (made for the socket under `below`)
// and frees it with the layer. The socket is switched to non-blocking mode,
// so no TLS call ever waits in it.
class TlsSocketLayer final : public SocketLayer {
public:
    TlsSocketLayer(std::unique_ptr<SocketLayer> below, SSL* ssl);
    ~TlsSocketLayer() override;
    TlsSocketLayer(const TlsSocketLayer&) = delete;
    TlsSocketLayer& operator=(const TlsSocketLayer&) = delete;

    SSL* Ssl() const { return fSsl; }
    int Fd() const override { return fBelow->Fd(); }

    enum class EHandshake { kDone, kWait, kFailed };
    // One step of the client handshake; kWait asks for WaitEvents(POLLIN).
    EHandshake HandshakeStep();
    bool Established() const { return fEstablished; }

    int Read(char* buffer, int length, bool* wouldBlock) override;
    int Write(const char* buffer, int length, bool* wouldBlock) override;
    bool HasBuffered() const override;
    short WaitEvents(short wanted) const override;
    // The close alert, once, after a completed handshake.
    void Shutdown() override;

private:
    // Records what a retry waits for; true when `error` asks for a retry.
    bool NoteRetry(int error);

    std::unique_ptr<SocketLayer> fBelow;
    SSL* fSsl;
    bool fNonBlocking = false;
    bool fEstablished = false;
    bool fShutDown = false;
    short fWants = 0;  // POLLIN or POLLOUT after a retry request, else 0
};
