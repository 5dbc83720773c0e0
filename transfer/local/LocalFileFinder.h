// Searches a local folder tree by a wildcard name and, when asked, by a text
// inside the files, on a worker thread. Each hit goes to the window as a
// question (message 1, code FtpFileFound, the request a const plat::FSSpec*
// of the item) and the search waits for the window's go-ahead: answer 1
// goes on, any other answer ends the search. The end message 4 follows.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/PortComm.h"
#include "engine/FtpErrors.h"
#include "platform/UString.h"
#include "transfer/local/LocalCounter.h"
#include "transfer/local/TextMatcher.h"

class CLocalFinder : public CLocalCounter, public CPortComm {
public:
    // The read block of the content search.
    static constexpr std::size_t kReadBlockBytes = 65536;

    CLocalFinder();
    ~CLocalFinder() override;

    // The folder FindFile searches.
    void SetFolder(const plat::FSSpec& folder);
    // A null text turns the content search off.
    void SetSearchForText(const char* text, bool caseSensitive, bool wholeWord);
    // Starts the walk; `recurse` descends into subfolders.
    bool FindFile(const plat::UString& pattern, bool recurse);

    // "<found> <searched>": the hits and the folders searched so far.
    std::string GetFoundNum() const;
    // What the window reads when message 1 arrives.
    int QuestionCode() const { return FtpFileFound; }

    bool UserStopRequest() override { return ThreadShouldStop(); }
    SStopEvents StopEvents() override;

protected:
    int RunThreadFunc() override;

private:
    static bool FoundItem(void* finder, const plat::FSSpec* item);
    bool Matches(const plat::FSSpec& item);

    plat::UString fPattern;
    bool fRecurse = false;
    std::unique_ptr<CTextMatcher> fText;  // none: names only
    std::atomic<std::uint32_t> fFound{0};
    std::atomic<std::uint32_t> fSearched{0};
};
