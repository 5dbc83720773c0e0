// The update tests' HTTPS server: Python's http.server (tests/data/update)
// with a certificate made for it and trusted through the program's CA-file
// setting, and the small file helpers the update tests share.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/TlsLayer.h"
#include "tools/ChildProcess.h"
#include "tools/ToolEnvironment.h"

namespace updatetest {

namespace fs = std::filesystem;

// Makes a new empty folder below the system's temporary folder and returns its path, or an empty
// string on failure. The caller checks for that and removes the folder. mkdtemp writes the unique
// part over the X's in place, so it gets a writable copy with a closing zero.
inline std::string MakeScratch(const char* label) {
    std::string pattern = (fs::temp_directory_path() / (std::string("ostrel-update-") + label + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

// A bound for a server that never says it listens; it never paces the test.
inline constexpr int kServerStartMillis = 30000;

// Replaces the file's content. The folder must already exist, as a stream does not create it.
inline bool WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << bytes;
        if (!out) return false;
    }
    // The inner block has closed the stream, so the bytes are written out by now. chmod sets the
    // mode exactly, where the mode of a newly made file would depend on the umask.
    return chmod(path.c_str(), mode) == 0;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the tool to its end and returns what Wait gives, or -1 if it could not be started; callers
// compare with 0.
inline int RunTool(const std::vector<std::string>& argv, const std::string& folder = std::string()) {
    CChildProcess child;
    if (!child.Start(argv, SToolEnvironment::FromProcess(), folder, CChildProcess::SPipes{})) return -1;
    return child.Wait();
}

// The HTTPS server of these tests, serving its own folder at https://127.0.0.1:PORT/.
class HttpsServer {
public:
    // The certificate must exist before the server starts with it. On false the object can still
    // be deleted, and its destructor clears up.
    bool Start() {
        root_ = MakeScratch("server");
        if (root_.empty()) return false;
        files_ = root_ + "/files";
        fs::create_directories(files_ + "/download/ostrel");
        const std::string cert = root_ + "/cert.pem";
        const std::string key = root_ + "/key.pem";
        if (RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                 "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert}) != 0)
            return false;
        if (!TlsAddTrustedCAFile(cert)) return false;
        if (!process_.Start({"python3", std::string(OSTREL_TEST_DATA_DIR) + "/update/https_server.py", files_, cert, key},
                            SToolEnvironment::FromProcess(), std::string(), CChildProcess::SPipes{false, true, false}))
            return false;
        std::string line;
        // The script prints its port as one line. A pipe may hand it over in pieces, such as "44"
        // and then "43\n", so reading goes on to the newline.
        while (line.find('\n') == std::string::npos) {
            if (!childio::WaitFor(process_.OutputFd(), -1, -1, kServerStartMillis)) return false;
            char buffer[64];
            std::size_t length = 0;
            const childio::EIo io = childio::ReadSome(process_.OutputFd(), buffer, sizeof buffer, &length);
            // The output ended without a full line: the script has stopped.
            if (io == childio::EIo::kEnd) return false;
            line.append(buffer, length);
        }
        base_ = "https://127.0.0.1:" + line.substr(0, line.find('\n')) + "/";
        return true;
    }
    ~HttpsServer() {
        // The process goes first, so that it no longer serves from the folder removed below.
        process_.Kill();
        (void)process_.Wait();
        if (!root_.empty()) fs::remove_all(root_);
    }
    const std::string& Base() const { return base_; }
    std::string Location() const { return base_ + "download/ostrel/"; }
    // Only download/ostrel and its parent exist below files_; a path in another folder fails.
    bool Put(const std::string& relative, const std::string& bytes) { return WriteFile(files_ + "/" + relative, bytes); }
    const std::string& Root() const { return root_; }

private:
    CChildProcess process_;
    std::string root_;
    std::string files_;
    std::string base_;
};

}  // namespace updatetest
