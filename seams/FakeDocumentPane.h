// A file pane for tests of what sits above the panes: its answers are plain
// fields and it records what it was told.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/PortComm.h"
#include "core/ServerInfo.h"
#include "seams/DocumentPane.h"

namespace seams {

// Logs the calls that change the bars as words in `calls`, in order, so a test can check their
// sequence. Segment updates go to `updates` instead.
class FakeSegmentBars final : public SegmentBars {
public:
    void SetAllProgressIndicatorState(bool on) override { calls.push_back(on ? "indeterminate" : "determinate"); }
    void RemoveControls() override { calls.push_back("remove"); }
    void ModifyProgressbar() override { calls.push_back("layout"); }
    bool UpdateProgress(int segment, double value) override {
        updates.push_back({segment, value});
        // The result is whatever the test put in `changes`; it is not worked out from the value.
        return changes;
    }
    // Points into this object, so what a caller writes through it shows up in `stats`. With
    // `hasJob` false the caller sees no job, though `stats` keeps its contents.
    SegmentJobStats* Stats() override { return hasJob ? &stats : nullptr; }
    void SetAltBytes(double bytes) override { altBytes = bytes; }

    std::vector<std::string> calls;
    std::vector<std::pair<int, double>> updates;
    bool changes = false;
    bool hasJob = true;
    SegmentJobStats stats;
    // Starts below zero so that a call with 0 can be told from no call.
    double altBytes = -1;
};

// Sizes nothing itself: a test sets `finished`, `stop` and `result`, and fills `waiting`. The
// queue is worked from the front, and the text shown for each folder ends up in `shown` under its
// path.
class FakeFolderSizer final : public FolderSizer {
public:
    bool TakeFinished() override {
        // Reading the flag uses it up: after a test sets `finished`, the first call returns true
        // and the next false.
        const bool was = finished;
        finished = false;
        return was;
    }
    bool StopRequested() const override { return stop; }
    std::uint64_t Result() const override { return result; }
    void CalculateSize(const plat::FSSpec& folder) override { sized.push_back(folder.path); }
    int WaitingCount() const override { return static_cast<int>(waiting.size()); }
    std::optional<plat::FSSpec> FirstWaiting() const override {
        if (waiting.empty()) return std::nullopt;
        return plat::FSSpec{1, waiting.front()};
    }
    void RemoveFirstWaiting() override {
        // Needs a waiting folder, since front() and erase() on an empty vector are undefined. The
        // name is kept in `removed` because the two methods that show a size for the removed
        // folder file it under that name.
        removed = waiting.front();
        waiting.erase(waiting.begin());
    }
    // Call after RemoveFirstWaiting(). With "/a" and "/b" waiting, removing one and showing 2048
    // gives shown["/a"] == "2048", the bare number without a unit.
    void ShowSizeOfRemoved(std::uint64_t size) override { shown[removed] = std::to_string(size); }
    void ShowUnknownSizeOfRemoved() override { shown[removed] = "-"; }
    void ShowUnknownSizeOfWaiting() override {
        // The marks are written before the list is emptied, as the list is the only source of the
        // names. `removed` is left alone.
        for (const std::string& folder : waiting) shown[folder] = "-";
        waiting.clear();
    }
    void ReSortIfSortedBySize() override { ++resorts; }

    bool finished = false;
    bool stop = false;
    std::uint64_t result = 0;
    std::vector<std::string> waiting;
    std::string removed;
    std::vector<std::string> sized;
    std::map<std::string, std::string> shown;
    int resorts = 0;
};

class FakeDocumentPane : public DocumentPane {
public:
    // Starts from the defaults, so the pane still sits on the left with an engine and an empty
    // remote folder; a test sets the rest afterwards.
    static FakeDocumentPane Remote(const char* addr, const char* user, bool isConnected = true) {
        FakeDocumentPane pane;
        pane.type = kRemote;
        pane.hasRecord = true;
        pane.record.addr = addr;
        pane.record.user = user;
        pane.connected = isConnected;
        return pane;
    }

    int Type() const override { return type; }
    bool IsLeftSide() const override { return left; }
    int AsyncCommand() const override { return asyncCommand; }
    bool LocalCopyInProgress() const override { return localCopy; }
    bool LocalZipInProgress() const override { return localZip; }
    bool Locked() const override { return locked; }
    const CServerInfo* Record() const override { return hasRecord ? &record : nullptr; }
    bool HasEngine() const override { return engine; }
    bool ClientConnected() const override { return connected; }
    std::string RemoteFolder() const override { return remotePath; }
    // Does no conversion: the path comes back as given, and null becomes "".
    std::string RemoteToDisplay(const char* path) const override { return path ? path : ""; }
    std::string CurrentLocalFolder() const override { return localFolder; }
    PaneFacts Facts() const override { return facts; }
    DocumentPane* Opposite() const override { return opposite; }

    void SetOpposite(DocumentPane* pane) override {
        opposite = pane;
        // Tells SetOpposite(nullptr) apart from no call at all, which `opposite` alone cannot.
        oppositeSet = true;
    }
    void FillPreviewInfo() override { ++previewFills; }
    void SaveLayoutWithPrefix(const std::string& prefix) override { savedLayouts.push_back(prefix); }
    void SetChangeDirAfterLogin(const QString& folder) override { changeDirAfterLogin = folder.toStdString(); }
    void SelectAfterLogin(const QString& name) override { selectAfterLogin = name.toStdString(); }
    bool OpenLocalFolder(const std::string& folder, const std::string& select) override {
        // Succeeds whatever `type` is and reads no folder. `localFolder` does not change, so
        // CurrentLocalFolder() goes on giving the old one.
        shownFolder = folder;
        shownSelection = select;
        return true;
    }

    // Takes the kind from the sender itself, so any non-null sender counts as one of this pane's.
    int SenderKind(const CPortComm* sender) const override { return sender ? sender->GetKind() : 0; }
    std::weak_ptr<CPortComm> SharedSender(const CPortComm*) const override { return {}; }
    QString TransferIcon() const override { return icon; }
    void SetTransferIcon(const QString& name) override {
        icon = name;
        // `icon` holds the latest name and `icons` every name set, in order. The starting icon is
        // not in `icons`.
        icons.push_back(name);
    }
    void SetTabProgress(double percent) override { tabProgress = percent; }
    void ShowItemName(const QString& name, const QString& label) override {
        status = name;
        leftLabel = label;
    }
    void ShowTimeLeft(const QString& text) override { time = text; }
    void ShowRate(const QString& text) override { rate = text; }
    // Built from pointer and length, so the style byte and any zero bytes are kept.
    void AppendTranscript(const char* bytes, std::size_t length) override { transcript.emplace_back(bytes, length); }
    SegmentBars* SegmentManager() override { return withBars ? &bars : nullptr; }
    FolderSizer* Sizer() override { return &sizer; }

    // Untouched, the fake is an unlocked local pane with no record, no connection and no running
    // job.
    int type = kLocal;
    bool left = true;
    int asyncCommand = 0;
    bool localCopy = false;
    bool localZip = false;
    bool locked = false;
    bool hasRecord = false;
    CServerInfo record;
    bool engine = true;
    bool connected = false;
    std::string remotePath;
    std::string localFolder;
    PaneFacts facts;
    DocumentPane* opposite = nullptr;
    bool oppositeSet = false;

    int previewFills = 0;
    std::vector<std::string> savedLayouts;
    std::string changeDirAfterLogin;
    std::string selectAfterLogin;
    std::string shownFolder;
    std::string shownSelection;

    QString icon = QStringLiteral("Adownload");
    std::vector<QString> icons;
    // Empty until SetTabProgress() is called, so a reported -1 differs from no report.
    std::optional<double> tabProgress;
    QString status, leftLabel, time, rate;
    std::vector<std::string> transcript;
    bool withBars = true;
    FakeSegmentBars bars;
    FakeFolderSizer sizer;
};

}  // namespace seams
