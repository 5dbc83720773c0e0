// The certificate check of https connections, as FTPS does it: the chain is
// verified against the system's store and the CAs the program trusts
// (TlsLayer's context), with the server's name or address; a certificate
// that fails is accepted only when the user accepted it for this server
// before. Otherwise the handshake fails before any request (and so any
// credential) is sent, and the connection keeps the certificate for the
// question.
#pragma once

#include <curl/curl.h>

namespace dav {

class CHttpConnection;

// Sets the handle's TLS options for `connection`'s server.
void ConfigureTls(CURL* handle, CHttpConnection* connection);

}  // namespace dav
