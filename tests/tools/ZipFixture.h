// What the archive tests share: a folder of the test's own, files with
// exact bytes, the programs run directly (to make fixtures), and a pane
// stand-in that records the archive's messages and answers its questions
// from a script.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/MacFS.h"
#include "core/PortComm.h"
#include "platform/RunLoop.h"
#include "tools/ChildProcess.h"
#include "tools/NZIP.h"

namespace ziptest {

inline constexpr double kJobSeconds = 60.0;

// A folder below /tmp that only this test uses, removed with all inside it.
class TempFolder {
public:
    TempFolder() {
        std::string path = "/tmp/ostrel-tools-XXXXXX";
        if (mkdtemp(path.data())) fPath = path;
    }
    ~TempFolder() {
        if (!fPath.empty()) CMacFS::RemoveDirectory(fPath.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return fPath; }
    std::string operator/(const std::string& relative) const { return fPath + "/" + relative; }

private:
    std::string fPath;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Runs a program (looked up in PATH) in `folder` and gives what it printed; none when it
// failed (unless `anyExit`).
inline std::optional<std::string> Run(const std::vector<std::string>& argv, const std::string& folder = {},
                                      bool anyExit = false) {
    CChildProcess child;
    if (!child.Start(argv, SToolEnvironment::FromProcess(), folder, {.output = true})) return std::nullopt;
    std::string output;
    char buffer[4096];
    for (;;) {
        childio::WaitFor(child.OutputFd(), -1, -1, 1000);
        std::size_t got = 0;
        const childio::EIo io = childio::ReadSome(child.OutputFd(), buffer, sizeof buffer, &got);
        if (io == childio::EIo::kEnd) break;
        output.append(buffer, got);
    }
    child.CloseOutput();
    if (child.Wait() != 0 && !anyExit) return std::nullopt;
    return output;
}

// The list file a pane writes: one name a line.
inline std::string WriteList(const TempFolder& folder, const std::string& name, const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& entry : names) text += entry + "\n";
    const std::string path = folder / name;
    WriteFile(path, text);
    return path;
}

// The names of a listing's entries, the parent entry left out.
inline std::vector<std::string> Names(const CFileInfoList& listing) {
    std::vector<std::string> names;
    for (int i = 0; i < listing.GetCount(); ++i) {
        FileInfoClass* entry = nullptr;
        int index = i;
        const_cast<CFileInfoList&>(listing).Get(entry, index);
        if (entry && std::string(entry->name.c_str()) != "..") names.emplace_back(entry->name.c_str());
    }
    return names;
}

// A question as the pane got it.
struct SAsked {
    int code = 0;
    std::uint32_t mask = 0;
    const void* request = nullptr;
};
// The answer the script gives: a code and, for a password, its text.
struct SAnswer {
    unsigned code = kAnswerYes;
    std::string text;
};

// The pane and window as the archive object sees them.
class FakePane : public ZipOwner {
public:
    std::function<SAnswer(const SAsked&)> answer = [](const SAsked&) { return SAnswer{kAnswerCancel, {}}; };
    NZIP* zip = nullptr;
    bool warnExisting = false;
    std::optional<std::string> selectAfterRemoving;

    int ends = 0;
    std::vector<std::string> names;
    std::vector<SAsked> questions;
    int progressMessages = 0;
    std::vector<int> percents;  // of each progress message, as read
    std::vector<EZipIcon> icons;
    int listingStarts = 0;
    int timeClears = 0;

    void EngineEnded(CPortComm*) override { ++ends; }
    void EngineItemName(std::string_view name) override { names.emplace_back(name); }
    void EngineProgress(const SProgressEvent& progress) override {
        ++progressMessages;
        percents.push_back(progress.reading.percent);
    }
    void EngineQuestion(CPortComm& sender, void* request, std::uint32_t number) override {
        Answer(sender, request, number);
    }
    void ZipJobStarting(EZipIcon icon, bool listing) override {
        icons.push_back(icon);
        if (listing) ++listingStarts;
    }
    std::optional<std::string> FileSelAfterRemoving() override { return selectAfterRemoving; }
    void ClearTimeStrings() override { ++timeClears; }
    bool WarnExisting() override { return warnExisting; }

    // Delivers messages until the job's end message has come.
    bool WaitForEnd(double seconds = kJobSeconds) {
        const int wanted = ends + 1;
        return plat::RunLoop::Current().RunUntil([&] { return ends >= wanted; }, seconds);
    }

private:
    void Answer(CPortComm& sender, void* request, std::uint32_t number) {
        ASSERT_NE(zip, nullptr);
        const SAsked asked{zip->QuestionCode(), zip->AnswerMask(), request};
        questions.push_back(asked);
        const SAnswer reply = answer(asked);
        sender.Signal(reply.code, static_cast<unsigned>(reply.text.size()),
                       reply.text.empty() ? nullptr : reply.text.data(), number);
    }
};

// An archive object on a fake pane, with short waits.
struct ZipUnderTest {
    explicit ZipUnderTest(SToolEnvironment environment = SToolEnvironment::FromProcess())
        : zip(pane, std::move(environment), SZipTimings{0.0, 50, 0.05}) {
        pane.zip = &zip;
    }
    // Opens an archive as a pane does.
    void Open(const std::string& path) { zip.SetFile(&path, plat::FSSpec{1, path}); }
    // Lists a level and waits for its end.
    bool List(const char* folder = nullptr) {
        zip.GetListingForFolder(folder, nullptr);
        return pane.WaitForEnd();
    }

    FakePane pane;
    NZIP zip;
};

}  // namespace ziptest
