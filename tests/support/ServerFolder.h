// A folder of the test's own on a real test server, so that tests running in parallel never
// see each other's files. The servers chroot their user to `server.root`, so a folder made
// there on the local disk is "/<name>" on the server.
//
// Typical use:
//   OSTREL_REQUIRE_SERVER("vsftpd");
//   const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
//   testsupport::ServerFolder folder(server, "listing");
//   ASSERT_TRUE(folder.ok()) << folder.error();
//   folder.copyPreparedTree();                 // only when the test needs the prepared files
//   folder.writeFile("a.txt", "bytes");        // made locally, owned by the server's user
//   ... list or transfer folder.remote() or folder.remote("a.txt") over FTP,
//       compare with the disk at folder.local() or folder.local("a.txt") ...
//   // the destructor removes the folder and everything in it
//
// The folder is `<server.root>/<label>-<pid>-<random>`, mode 0755, owned by the owner of
// `server.root` (the server's user) when the tests run as root. Removal never follows links and
// runs no shell.
#pragma once

#include "tests/support/TestServers.h"

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class ServerFolder {
public:
    // Makes the folder at once; ok() says whether that worked.
    ServerFolder(const TestServer& server, std::string_view label);
    ~ServerFolder();
    ServerFolder(const ServerFolder&) = delete;
    ServerFolder& operator=(const ServerFolder&) = delete;

    bool ok() const { return !local_.empty(); }
    // Why the folder (or the last writeFile/makeFolder/copy) failed; empty when nothing did.
    const std::string& error() const { return error_; }

    // The folder's own name, "<label>-<pid>-<random>".
    const std::string& name() const { return name_; }
    // The server-side path: "/<name>" or "/<name>/<relative>".
    std::string remote(std::string_view relative = {}) const;
    // The path on this machine's disk: "<server.root>/<name>" or ".../<relative>".
    std::string local(std::string_view relative = {}) const;

    // Copies the tree the test command prepared in every server's root (the files, folders and
    // links that scripts/test-servers.sh makes) into this folder; links stay links.
    bool copyPreparedTree();
    // The same for a chosen few of the prepared top-level items.
    bool copyPrepared(const std::vector<std::string>& items);

    // Writes a file (making its parent folders) and gives it to the server's user.
    bool writeFile(std::string_view relative, std::string_view bytes);
    // Makes a folder (and its parents) owned by the server's user.
    bool makeFolder(std::string_view relative);
    // Gives an item made some other way below this folder, and all inside it, to the server's
    // user (links themselves, never their targets).
    void giveToServerUser(std::string_view relative);

    // The top-level items of the prepared tree, as scripts/test-servers.sh makes them.
    static const std::vector<std::string>& PreparedItems();

private:
    std::string serverRoot_;
    std::string name_;
    std::string local_;
    std::string error_;
    unsigned owner_ = 0;
    unsigned group_ = 0;
    bool giveAway_ = false;
};

}  // namespace testsupport
