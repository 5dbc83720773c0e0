// A protocol built on the session base alone: the shared look-ups and the upload's last
// rename reach the protocol's own primitives, and nothing of FTP (no control connection to
// open or keep alive, no SITE CHMOD, no remembered working folder, no "-la" listing of a folder
// that would not go) comes with the base.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/CmdParam.h"
#include "engine/FtpClient.h"

namespace {

// A protocol of the base whose server refuses every change and every transfer; the sessions
// below give it the primitives their tests need.
class RefusingSession : public ZIziClient {
public:
    std::vector<std::string> calls;

    SFeatures Features() const override {
        SFeatures features;
        features.textTransfers = false;
        return features;
    }
    bool Cdup() override { return true; }
    bool GetSize(const char*, unsigned long long&) override { return Refused(); }
    bool Mkd(const char*) override { return Refused(); }
    bool Rmd(const char*) override { return Refused(); }
    bool Dele(const char*) override { return Refused(); }
    bool RenameItem(const char*, const char*, bool) override { return Refused(); }
    bool ChangeMode(const char*, const char*) override { return Refused(); }
    bool SetTransferMode(bool, const char*) override { return true; }
    bool OpenRead(const char*, unsigned long long, bool, unsigned long long*) override { return Refused(); }
    int ReadBlock(char*, int) override { return -1; }
    bool EndRead(EEnd) override { return true; }
    bool OpenWrite(const char*, unsigned long long, bool, const char*, unsigned long long*) override {
        return Refused();
    }
    int WriteBlock(const char*, int) override { return -1; }
    bool EndWrite(EEnd) override { return true; }

protected:
    bool Refused() {
        fError = FtpReplyErr;
        return false;
    }
};

// One folder of files held in memory. A rename never replaces a taken name (as SFTP's
// version 3), so the base's replace must remove the old file first.
class MemorySession final : public RefusingSession {
public:
    std::map<std::string, std::string> files;

    bool Pwd(XString* folderOut) override {
        if (folderOut) *folderOut = "/";
        return true;
    }
    bool Cwd(const char* folder) override {
        calls.push_back(std::string("cwd ") + folder);
        return true;
    }
    bool GetListing(bool, CFileInfoList* list, std::FILE*, const char*, const char*) override {
        calls.push_back("list");
        for (const auto& [name, bytes] : files) {
            auto* entry = new FileInfoClass();
            entry->name = name.c_str();
            entry->size = bytes.size();
            list->Add(entry);
        }
        return true;
    }
    bool GetSize(const char* name, unsigned long long& size) override {
        calls.push_back(std::string("size ") + name);
        const auto found = files.find(name);
        if (found == files.end()) return Refused();
        size = found->second.size();
        return true;
    }
    bool Dele(const char* name) override {
        calls.push_back(std::string("dele ") + name);
        return files.erase(name) > 0 || Refused();
    }
    bool RenameItem(const char* oldName, const char* newName, bool) override {
        calls.push_back(std::string("rename ") + oldName + " " + newName);
        const auto from = files.find(oldName);
        if (from == files.end() || files.count(newName)) return Refused();
        files[newName] = from->second;
        files.erase(from);
        return true;
    }
};

TEST(SessionBase, StartsWithoutTheFactsOfAnFtpServer) {
    MemorySession session;
    EXPECT_FALSE(session.ModesFollowUploads());
    EXPECT_FALSE(session.FolderOptimization());
}

TEST(SessionBase, OpensNoControlConnectionOfItsOwn) {
    MemorySession session;
    CCmdParam texts("127.0.0.1:9", "");
    ASSERT_TRUE(session.PrepareCommand(cmdConnect, &texts));
    EXPECT_FALSE(session.Connect(-1));
    EXPECT_EQ(session.fError, FtpInitErr);
    EXPECT_FALSE(session.Connected().Get());
    EXPECT_TRUE(session.Noop());
}

TEST(SessionBase, LooksUpItemsInTheProtocolsOwnListing) {
    struct Case {
        const char* name;
        TransferProtocol::ELookUp found;
        unsigned long long size;
    };
    const Case cases[] = {
        {"kept.txt", TransferProtocol::ELookUp::kFound, 5},
        {"missing.txt", TransferProtocol::ELookUp::kAbsent, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySession session;
        session.files["kept.txt"] = "12345";
        FileInfoClass entry;
        EXPECT_EQ(session.LookUpItem(c.name, entry), c.found);
        if (c.found == TransferProtocol::ELookUp::kFound) {
            EXPECT_EQ(entry.size, c.size);
        }
        EXPECT_EQ(session.calls, std::vector<std::string>{"list"});
        EXPECT_EQ(session.fError, FtpNoErr);
    }
}

TEST(SessionBase, ReplacesAFileWithItsPartThroughRenameAndDelete) {
    MemorySession session;
    session.files["a.txt"] = "old";
    session.files["a.txt.part"] = "new bytes";
    ASSERT_TRUE(session.ReplaceWithPart("a.txt.part", "a.txt"));
    EXPECT_EQ(session.files, (std::map<std::string, std::string>{{"a.txt", "new bytes"}}));
    const std::vector<std::string> expected = {"rename a.txt.part a.txt", "dele a.txt", "rename a.txt.part a.txt"};
    EXPECT_EQ(session.calls, expected);
}

// A session that keeps a working folder and lists what it holds, whose server will not remove
// any folder.
class StuckFoldersSession final : public RefusingSession {
public:
    std::map<std::string, std::vector<std::string>> folders{{"/", {"sub"}}, {"/sub", {}}};
    std::string here = "/";

    bool Pwd(XString* folderOut) override {
        if (folderOut) *folderOut = here.c_str();
        return true;
    }
    bool Cwd(const char* folder) override {
        if (!folders.count(folder)) return Refused();
        here = folder;
        return true;
    }
    bool Cdup() override { return Cwd("/"); }
    bool GetListing(bool, CFileInfoList* list, std::FILE*, const char*, const char* argument) override {
        calls.push_back(std::string("list ") + here + (argument ? std::string(" ") + argument : std::string()));
        for (const std::string& name : folders[here]) {
            auto* entry = new FileInfoClass();
            entry->name = name.c_str();
            if (folders.count(here == "/" ? "/" + name : here + "/" + name)) entry->attributes = kFileAttrFolder;
            list->Add(entry);
        }
        return true;
    }
    bool Rmd(const char* name) override {
        calls.push_back(std::string("rmd ") + name);
        return Refused();
    }
};

// Listing a folder that would not go once more in a fuller way is FTP's ("LIST -la" shows what a
// plain LIST hides); a session of the base lists it once and reports the refusal.
TEST(SessionBase, AFolderThatWillNotGoIsListedOnceAndItsRefusalReported) {
    StuckFoldersSession session;
    bool removed = true;
    // The refusal's question gets Cancel (the session has no one to ask).
    removed = session.RemoveFullDirectory("sub");
    EXPECT_FALSE(removed);
    EXPECT_EQ(session.fError, FtpReplyErr);
    const std::vector<std::string> expected = {"list /sub", "rmd sub"};
    EXPECT_EQ(session.calls, expected);
}

}  // namespace
