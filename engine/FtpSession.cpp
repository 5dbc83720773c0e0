// CFtpSession: what an FTP session knows from the start, and its end. Its operations sit
// beside the client's in the files of what they do (Connect.cpp, Login.cpp, RemoteSizes.cpp,
// RemoteFolder.cpp, SendFile.cpp, FtpFileStreams.cpp, Session.cpp).
#include "engine/FtpSession.h"

#include "engine/StoreSupport.h"

CFtpSession::CFtpSession(const char* resumeDatabasePath) : ZIziClient(resumeDatabasePath) {
    // A folder once entered is entered again without asking where the session is.
    fServer.folderOptimization = true;
}

CFtpSession::~CFtpSession() {
    // While this object is still an FTP session: its own session ends here, with QUIT.
    StopAndWaitForBody();
    ZIziClient::Disconnect();
}

bool CFtpSession::ReplyRefusedName() const { return fReply.Code() == store::kRefusedNameCode; }
