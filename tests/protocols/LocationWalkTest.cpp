// The one folder walk, run over every location: the local disk and a session
// of each protocol of the table. The same tree is met the same way on each,
// and the walk's account keeps a skipped, failed or stopped item from ending
// as a success wherever it walks. A walk that follows items as another side
// announces them makes each folder as it arrives, goes into it and back out
// as that side does, and holds the same depth limit.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ProtocolTable.h"
#include "engine/FolderWalk.h"
#include "engine/LocalLocation.h"
#include "engine/ProtocolLocation.h"

namespace {

namespace fs = std::filesystem;
using EStep = CFolderWalk::EStep;

// A location with a folder of the test's own, filled from outside the location.
class Place {
public:
    virtual ~Place() = default;
    virtual bool Write(const std::string& relative, const std::string& bytes) = 0;
    virtual bool MakeFolder(const std::string& relative) = 0;
    // Runs `work` where the location may be used, its working folder the test's folder.
    virtual void Run(const std::function<void(CLocation&)>& work) = 0;
};

class LocalPlace final : public Place {
public:
    LocalPlace() {
        char pattern[] = "/tmp/ostrel-walk-XXXXXX";
        fRoot = ::mkdtemp(pattern) ? pattern : "";
    }
    ~LocalPlace() override {
        std::error_code ignored;
        if (!fRoot.empty()) fs::remove_all(fRoot, ignored);
    }
    bool Write(const std::string& relative, const std::string& bytes) override {
        const fs::path path = fs::path(fRoot) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return fs::exists(path);
    }
    bool MakeFolder(const std::string& relative) override { return fs::create_directories(fs::path(fRoot) / relative); }
    void Run(const std::function<void(CLocation&)>& work) override {
        CLocalLocation location(fRoot);
        work(location);
    }

private:
    std::string fRoot;
};

class ProtocolPlace final : public Place {
public:
    explicit ProtocolPlace(const rules::SProtocolRow& row) : fSession(row) {}
    bool Open() { return fSession.ok() && fSession.Open() && fSession.Enter(); }
    bool Write(const std::string& relative, const std::string& bytes) override {
        return fSession.folder().writeFile(relative, bytes);
    }
    bool MakeFolder(const std::string& relative) override { return fSession.folder().makeFolder(relative); }
    void Run(const std::function<void(CLocation&)>& work) override {
        fSession.h().Run([&] {
            CProtocolLocation location(fSession.client());
            work(location);
        });
    }

private:
    rules::ProtocolSession fSession;
};

// Every item the walk meets by its path below the top ("folder/" for a
// folder), with a file's size; what a step gives is the test's to say.
class Recorder final : public CFolderWalk::CVisitor {
public:
    std::map<std::string, std::string> met;
    std::function<EStep(const std::string&)> fileStep = [](const std::string&) { return EStep::kDone; };

    EStep File(FileInfoClass& entry, int) override {
        const std::string path = Prefix() + entry.name.str();
        met[path] = std::to_string(entry.size);
        return fileStep(path);
    }
    EStep Folder(FileInfoClass& entry, int) override {
        fInside.push_back(entry.name.str());
        met[Prefix()] = "<folder>";
        return EStep::kEnter;
    }
    EStep Refused(FileInfoClass&, int) override {
        fInside.pop_back();
        return EStep::kFailed;
    }
    EStep Left(FileInfoClass&, int, bool walked, bool) override {
        fInside.pop_back();
        return walked ? EStep::kDone : EStep::kFailed;
    }

private:
    std::string Prefix() const {
        std::string prefix;
        for (const std::string& name : fInside) prefix += name + "/";
        return prefix;
    }
    std::vector<std::string> fInside;
};

std::vector<std::string> LocationNames() {
    std::vector<std::string> names{"local"};
    for (const rules::SProtocolRow& row : rules::Protocols()) names.push_back(row.name);
    return names;
}

class LocationWalk : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "local") {
            place_ = std::make_unique<LocalPlace>();
            return;
        }
        for (const rules::SProtocolRow& row : rules::Protocols()) {
            if (row.name != GetParam()) continue;
            RULES_REQUIRE_SERVER(row);
            auto place = std::make_unique<ProtocolPlace>(row);
            ASSERT_TRUE(place->Open()) << row.name;
            place_ = std::move(place);
        }
        ASSERT_TRUE(place_);
    }
    // The tree every test walks.
    void Fill() {
        ASSERT_TRUE(place_->Write("a.txt", "abc"));
        ASSERT_TRUE(place_->Write("sub/b.bin", "bytes"));
        ASSERT_TRUE(place_->Write("sub/deeper/c.txt", "seven b"));
        ASSERT_TRUE(place_->MakeFolder("empty"));
    }
    std::unique_ptr<Place> place_;
};

const std::map<std::string, std::string> kTree = {
    {"a.txt", "3"},          {"empty/", "<folder>"},          {"sub/", "<folder>"}, {"sub/b.bin", "5"},
    {"sub/deeper/", "<folder>"}, {"sub/deeper/c.txt", "7"},
};

TEST_P(LocationWalk, EveryItemOfATreeIsMetOnceAndTheWalkEndsWhereItBegan) {
    Fill();
    Recorder recorder;
    place_->Run([&](CLocation& location) {
        XString before;
        ASSERT_TRUE(location.Here(before));
        CFolderWalk walk(location, recorder);
        EXPECT_TRUE(walk.WalkHere()) << location.Error();
        EXPECT_TRUE(walk.Count().Whole());
        EXPECT_EQ(walk.Count().done, kTree.size());
        EXPECT_EQ(walk.Count().folders, 4u);  // the top and the three below
        XString after;
        ASSERT_TRUE(location.Here(after));
        EXPECT_EQ(after.str(), before.str());
        EXPECT_TRUE(location.WalkPath().empty());
    });
    EXPECT_EQ(recorder.met, kTree);
}

TEST_P(LocationWalk, ASkippedOrAFailedItemKeepsTheWalkGoingButNeverWhole) {
    Fill();
    Recorder recorder;
    recorder.fileStep = [](const std::string& path) {
        return path == "a.txt" ? EStep::kSkipped : path == "sub/b.bin" ? EStep::kFailed : EStep::kDone;
    };
    place_->Run([&](CLocation& location) {
        CFolderWalk walk(location, recorder);
        EXPECT_TRUE(walk.WalkHere()) << location.Error();
        EXPECT_FALSE(walk.Count().Whole());
        EXPECT_EQ(walk.Count().skipped, 1u);
        EXPECT_EQ(walk.Count().failed, 1u);
    });
    // What came after the skipped and the failed item was still walked.
    EXPECT_EQ(recorder.met, kTree);
}

TEST_P(LocationWalk, AStopInsideAFolderEndsTheWalkThereAndLeavesTheFolderAgain) {
    Fill();
    Recorder recorder;
    recorder.fileStep = [](const std::string& path) { return path == "sub/b.bin" ? EStep::kStop : EStep::kDone; };
    place_->Run([&](CLocation& location) {
        XString before;
        ASSERT_TRUE(location.Here(before));
        CFolderWalk walk(location, recorder);
        EXPECT_FALSE(walk.WalkHere());
        EXPECT_TRUE(walk.Count().stopped);
        EXPECT_FALSE(walk.Count().Whole());
        XString after;
        ASSERT_TRUE(location.Here(after));
        EXPECT_EQ(after.str(), before.str());
        EXPECT_TRUE(location.WalkPath().empty());
    });
    EXPECT_EQ(recorder.met.count("sub/b.bin"), 1u);
}

// Looking at a link whose target is gone fails; the folder holding it is still listed whole.
TEST(LocalLocationWalk, ADanglingLinkIsMetAsALinkAndItsFolderIsWalkedWhole) {
    LocalPlace place;
    ASSERT_TRUE(place.Write("sub/file", "bytes"));
    Recorder recorder;
    place.Run([&](CLocation& location) {
        XString top;
        ASSERT_TRUE(location.Here(top));
        ASSERT_EQ(::symlink("gone", (top.str() + "/sub/dangling").c_str()), 0);
        CFolderWalk walk(location, recorder);
        EXPECT_TRUE(walk.WalkHere()) << location.Error();
        EXPECT_TRUE(walk.Count().Whole());
    });
    const std::map<std::string, std::string> expected{{"sub/", "<folder>"}, {"sub/dangling", "4"}, {"sub/file", "5"}};
    EXPECT_EQ(recorder.met, expected);
}

// Asked for names and kinds only, the local disk lists the same items with the same kinds as with
// every detail: folders as folders, links as links (a link to a folder shows as one), files as files.
TEST(LocalLocationWalk, NamesAndKindsOnlyListTheSameItemsOfTheSameKinds) {
    LocalPlace place;
    ASSERT_TRUE(place.Write("sub/file", "bytes"));
    ASSERT_TRUE(place.Write(".hidden", "h"));
    place.Run([&](CLocation& location) {
        XString top;
        ASSERT_TRUE(location.Here(top));
        ASSERT_EQ(::symlink("sub", (top.str() + "/to-sub").c_str()), 0);
        ASSERT_EQ(::symlink("gone", (top.str() + "/dangling").c_str()), 0);
        const std::uint32_t kinds = kFileAttrFolder | kFileAttrLink | kFileAttrHidden;
        std::map<std::string, std::uint32_t> listed[2];
        for (const bool details : {true, false}) {
            CLocation::SListing how;
            how.details = details;
            CFileInfoList list;
            ASSERT_TRUE(location.List(list, how));
            FileInfoClass* entry = nullptr;
            for (int index = 0; list.Get(entry, index);) listed[details][entry->name.str()] = entry->attributes & kinds;
        }
        const std::map<std::string, std::uint32_t> expected{{".hidden", kFileAttrHidden},
                                                            {"dangling", kFileAttrLink},
                                                            {"sub", kFileAttrFolder},
                                                            {"to-sub", kFileAttrFolder | kFileAttrLink}};
        EXPECT_EQ(listed[true], expected);
        EXPECT_EQ(listed[false], expected);
    });
}

// ---- A walk that follows announced items

// One announced item: a file, a folder, or the end of the folder the walk is in.
struct SArrival {
    enum EKind { kFile, kFolder, kEnd } kind;
    const char* name = "";
    std::uint64_t size = 0;
};

// The announcements of a scripted other side, in order; asked past their end, they stop the walk.
class Script final : public CFolderWalk::CArrivals {
public:
    explicit Script(std::vector<SArrival> arrivals) : fArrivals(std::move(arrivals)) {}
    std::size_t asked = 0;

    ENext Next(int, FileInfoClass& entry, bool& more) override {
        if (asked >= fArrivals.size()) return ENext::kStop;
        const SArrival& next = fArrivals[asked++];
        more = asked < fArrivals.size();
        if (next.kind == SArrival::kEnd) return ENext::kEnd;
        entry.name = next.name;
        entry.size = next.size;
        entry.attributes = next.kind == SArrival::kFolder ? static_cast<std::uint32_t>(kFileAttrFolder) : 0u;
        return ENext::kItem;
    }

private:
    std::vector<SArrival> fArrivals;
};

// Makes each arriving folder in the location as the walk enters it, and records every file by
// the folder the location is in when the file arrives, relative to where the walk began.
class Maker final : public CFolderWalk::CVisitor {
public:
    explicit Maker(CLocation& location) : fPlace(location) {}
    std::map<std::string, std::string> met;
    std::function<EStep(const std::string&)> fileStep = [](const std::string&) { return EStep::kDone; };
    unsigned left = 0;

    void Begin() { (void)fPlace.Here(fTop); }
    EStep File(FileInfoClass& entry, int) override {
        const std::string path = Where() + entry.name.str();
        met[path] = std::to_string(entry.size);
        return fileStep(path);
    }
    EStep Folder(FileInfoClass& entry, int) override {
        met[Where() + entry.name.str() + "/"] = "<folder>";
        return fPlace.MakeFolder(entry.name) ? EStep::kEnter : EStep::kFailed;
    }
    EStep Left(FileInfoClass&, int, bool walked, bool whole) override {
        ++left;
        return !walked ? EStep::kStop : whole ? EStep::kDone : EStep::kSkipped;
    }

private:
    // The working folder below the top, "" or ending in "/".
    std::string Where() {
        XString here;
        if (!fPlace.Here(here)) return "?";
        std::string relative = here.str().substr(std::min(here.str().size(), fTop.str().size()));
        while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
        return relative.empty() ? relative : relative + "/";
    }
    CLocation& fPlace;
    XString fTop;
};

// The tree of the other tests, as a walk of the other side announces it.
std::vector<SArrival> TreeArrivals() {
    return {{SArrival::kFile, "a.txt", 3},   {SArrival::kFolder, "empty"}, {SArrival::kEnd},
            {SArrival::kFolder, "sub"},      {SArrival::kFile, "b.bin", 5}, {SArrival::kFolder, "deeper"},
            {SArrival::kFile, "c.txt", 7},   {SArrival::kEnd},              {SArrival::kEnd},
            {SArrival::kEnd}};
}

TEST_P(LocationWalk, AFollowedWalkMakesEachFolderAsItArrivesAndEndsWhereItBegan) {
    Script script(TreeArrivals());
    place_->Run([&](CLocation& location) {
        Maker maker(location);
        maker.Begin();
        XString before;
        ASSERT_TRUE(location.Here(before));
        CFolderWalk walk(location, maker);
        EXPECT_TRUE(walk.Follow(script)) << location.Error();
        EXPECT_TRUE(walk.Count().Whole());
        EXPECT_EQ(walk.Count().done, kTree.size());
        EXPECT_EQ(walk.Count().folders, 3u);  // the three below the top; the top is the other side's
        EXPECT_EQ(maker.left, 3u);
        XString after;
        ASSERT_TRUE(location.Here(after));
        EXPECT_EQ(after.str(), before.str());
        EXPECT_TRUE(location.WalkPath().empty());
        // Each file arrived in its own folder, which the walk made.
        EXPECT_EQ(maker.met, kTree);
        // The folders stand in the location now: a walk of its own meets the same folders.
        Recorder recorder;
        CFolderWalk own(location, recorder);
        EXPECT_TRUE(own.WalkHere()) << location.Error();
        EXPECT_EQ(recorder.met.count("sub/deeper/"), 1u);
        EXPECT_EQ(recorder.met.count("empty/"), 1u);
    });
    EXPECT_EQ(script.asked, TreeArrivals().size());
}

TEST_P(LocationWalk, AFollowedWalkWithASkippedOrFailedItemGoesOnButIsNeverWhole) {
    Script script(TreeArrivals());
    place_->Run([&](CLocation& location) {
        Maker maker(location);
        maker.Begin();
        maker.fileStep = [](const std::string& path) {
            return path == "a.txt" ? EStep::kSkipped : path == "sub/deeper/c.txt" ? EStep::kFailed : EStep::kDone;
        };
        CFolderWalk walk(location, maker);
        EXPECT_TRUE(walk.Follow(script)) << location.Error();
        EXPECT_FALSE(walk.Count().Whole());
        EXPECT_EQ(walk.Count().skipped, 1u + 2u);  // a.txt, and "deeper" and "sub", which hold a failure
        EXPECT_EQ(walk.Count().failed, 1u);
        EXPECT_EQ(maker.met, kTree);
    });
}

// Announced folders deeper than every walk's limit: the followed walk stops at the limit with the
// limit's own error and warning, asks for nothing more, and comes back out to where it began.
TEST(LocalLocationWalk, AFollowedWalkStopsAtTheDepthLimitAndComesBackOut) {
    LocalPlace place;
    std::vector<SArrival> arrivals(CFolderWalk::kDepthLimit + 1, SArrival{SArrival::kFolder, "d"});
    arrivals.push_back({SArrival::kFile, "deepest.txt", 1});
    Script script(arrivals);
    place.Run([&](CLocation& location) {
        Maker maker(location);
        maker.Begin();
        XString before;
        ASSERT_TRUE(location.Here(before));
        CFolderWalk walk(location, maker);
        EXPECT_FALSE(walk.Follow(script));
        EXPECT_TRUE(walk.Count().stopped);
        EXPECT_EQ(location.Error(), FtpCdListErr);
        EXPECT_EQ(walk.Count().folders, static_cast<unsigned>(CFolderWalk::kDepthLimit));
        EXPECT_NE(static_cast<CLocalLocation&>(location).Warnings().find("deeper than"), std::string::npos);
        XString after;
        ASSERT_TRUE(location.Here(after));
        EXPECT_EQ(after.str(), before.str());
        EXPECT_TRUE(location.WalkPath().empty());
    });
    // The folder past the limit was the last item taken.
    EXPECT_EQ(script.asked, static_cast<std::size_t>(CFolderWalk::kDepthLimit + 1));
}

INSTANTIATE_TEST_SUITE_P(Locations, LocationWalk, ::testing::ValuesIn(LocationNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
