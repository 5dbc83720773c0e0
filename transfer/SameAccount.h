// More connections to the account a client is logged in to, made with
// everything the client's own was made with, for work done beside it.
#pragma once

#include <memory>
#include <string>

class ZIziClient;

namespace sameaccount {

// How the client logged in, read once on the client's thread.
struct SLogin {
    std::string host;
    std::string tls;
    std::string user;
    std::string password;
    std::string account;
};

SLogin LoginOf(ZIziClient& client);
// Whether MakeLike makes a connection like the client's: it makes FTP sessions alone.
bool MakesLike(ZIziClient& client);
// A connection not yet opened, set up as the client's, with its own converters.
std::unique_ptr<ZIziClient> MakeLike(ZIziClient& client);
// Connects and logs in; false when the server turns the connection away (a limit of connections).
bool LogIn(ZIziClient& helper, const SLogin& login);

}  // namespace sameaccount
