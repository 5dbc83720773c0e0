// Walks down remote folders against a server whose every folder lists one
// more folder: downloads and removals end with an error at the depth limit
// instead of exhausting the stack, and a folder the walk is already inside
// is never entered again.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/LoginHarness.h"
#include "engine/RemoteWalkLevel.h"
#include "engine/RetrieveHarness.h"
#include "support/ScriptedFtpPeer.h"
#include "support/CommandParams.h"

namespace {

namespace fs = std::filesystem;
using retrievetest::DownloadHarness;

const char* const kTooDeep = "The folder tree is deeper than 256 levels; the walk stops here.\r";

// Levels below `top`, following the one folder of each level.
int LocalDepth(fs::path top) {
    int depth = 0;
    while (fs::is_directory(top / "a")) {
        top /= "a";
        ++depth;
    }
    return depth;
}

TEST(RemoteWalk, GetOfAnEndlessTreeEndsWithAnErrorAtTheDepthLimit) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").ServeEndlessTree("a").Start();
    DownloadHarness h;
    ASSERT_TRUE(h.Open(peer.Port()));
    EXPECT_FALSE(h.Get({DownloadHarness::Folder("a")}));
    EXPECT_EQ(h.client->fError, FtpCdListErr);
    EXPECT_NE(h.TranscriptText().find(kTooDeep), std::string::npos);
    EXPECT_EQ(LocalDepth(h.local), CRemoteWalkLevel::kDepthLimit);
    EXPECT_TRUE(h.client->fRemoteWalkPath.empty());  // every level was left again
    h.Run([&] { h.client->Disconnect(); });
    EXPECT_PEER_OK(peer);
}

TEST(RemoteWalk, RemovalOfAnEndlessTreeEndsWithAnErrorAtTheDepthLimit) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").ServeEndlessTree("a").Start();
    logintest::ClientHarness h;
    ASSERT_TRUE(h.Connect("127.0.0.1:" + std::to_string(peer.Port())));
    h.client->SetCurrentFolder("/home");
    h.client->SetFolderOptimization(true);
    h.client->SetPathType(kSrvTypeUnix);
    static_cast<CFtpSession&>(*h.client).SetPretProbe(ZIziClient::kProbeUnsupported);
    CFileInfoList list;
    list.Add(new FileInfoClass("a", 0, kFileAttrFolder, static_cast<const FTIME_T*>(nullptr), "u", "g", ""));
    testsupport::LoadList(*h.client, cmdRemoveFiles, list);
    bool removed = true;
    h.Run([&] { removed = h.client->RemoveFiles(); });
    EXPECT_FALSE(removed);
    EXPECT_EQ(h.client->fError, FtpCdListErr);
    EXPECT_NE(h.TranscriptText().find(kTooDeep), std::string::npos);
    EXPECT_TRUE(h.client->fRemoteWalkPath.empty());
    h.Run([&] { h.client->Disconnect(); });
    EXPECT_PEER_OK(peer);
}

// The permission walk and the search end at the limit too.
TEST(RemoteWalk, PermissionsAndSearchOfAnEndlessTreeEndAtTheDepthLimit) {
    enum class Walk { Permissions, Search };
    for (const Walk walk : {Walk::Permissions, Walk::Search}) {
        SCOPED_TRACE(walk == Walk::Permissions ? "permissions" : "search");
        ScriptedFtpPeer peer;
        peer.Send("220 ready").ServeEndlessTree("a").Start();
        logintest::ClientHarness h;
        ASSERT_TRUE(h.Connect("127.0.0.1:" + std::to_string(peer.Port())));
        h.client->SetCurrentFolder("/home");
        h.client->SetFolderOptimization(true);
        h.client->SetPathType(kSrvTypeUnix);
        static_cast<CFtpSession&>(*h.client).SetPretProbe(ZIziClient::kProbeUnsupported);
        bool done = true;
        if (walk == Walk::Permissions) {
            testsupport::LoadTexts(*h.client, cmdChangePerm, "a", "755", "Y");  // into the folders
            h.Run([&] { done = h.client->ChangePerm(nullptr, nullptr); });
        } else {
            testsupport::LoadTexts(*h.client, cmdFindFile, "*.none", "", "y");  // subfolders too
            h.Run([&] { done = h.client->FindFile(); });
        }
        EXPECT_FALSE(done);
        // The search keeps its transcript quiet; the warning goes with the permission walk.
        if (walk == Walk::Permissions) {
            EXPECT_NE(h.TranscriptText().find(kTooDeep), std::string::npos);
        }
        EXPECT_TRUE(h.client->fRemoteWalkPath.empty());
        h.Run([&] { h.client->Disconnect(); });
        EXPECT_PEER_OK(peer);
        int entered = 0;
        for (const std::string& line : peer.Lines()) entered += line.rfind("CWD a", 0) == 0 ? 1 : 0;
        EXPECT_EQ(entered, CRemoteWalkLevel::kDepthLimit);
    }
}

// A folder whose path the walk is inside already is refused, by name in the
// current folder or by absolute path; the levels end with their objects.
TEST(RemoteWalk, AFolderTheWalkIsInsideIsNeverEnteredAgain) {
    CFtpSession client;
    client.SetPathType(kSrvTypeUnix);
    client.SetCurrentFolder("/x");
    {
        const CRemoteWalkLevel outer(client, "a");
        ASSERT_TRUE(outer.Allowed());
        client.SetCurrentFolder("/x/a");
        const CRemoteWalkLevel inner(client, "b");
        ASSERT_TRUE(inner.Allowed());
        client.SetCurrentFolder("/x/a/b");
        const CRemoteWalkLevel back(client, "/x/a");
        EXPECT_FALSE(back.Allowed());
        EXPECT_EQ(client.fError, FtpCdListErr);
        EXPECT_EQ(client.fRemoteWalkPath.size(), 2u);
    }
    EXPECT_TRUE(client.fRemoteWalkPath.empty());
    // A sibling of the same name after the first one was left is a new level.
    client.SetCurrentFolder("/x");
    const CRemoteWalkLevel again(client, "a");
    EXPECT_TRUE(again.Allowed());
}

}  // namespace
