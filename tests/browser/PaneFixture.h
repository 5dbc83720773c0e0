// What the pane tests share: one offscreen application for the whole run,
// a scripted window owner, a private temporary folder per test and builders
// of listing entries.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "seams/ManualScheduler.h"
#include "browser/NFileBrowser.h"
#include "browser/PaneOwner.h"
#include "support/PaneServices.h"
#include "core/XFileInfo.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace panetest {

// The owner of a pane as the document window is to it, scripted.
class FakeOwner : public testsupport::QuietPaneOwner {
public:
    browser::EBegin BeginAsyncCommand(int command, const std::string& param, browser::NFileBrowser* pane) override {
        commands.push_back({command, param});
        if (!accept) return browser::EBegin::kRefused;
        if (lockOnStart) pane->Lock();
        return browser::EBegin::kBegun;
    }
    void SetTabTitle(browser::NFileBrowser*, const QString& title) override { titles.push_back(title); }
    void MainThreadResponse(std::int32_t id, const plat::Data*, browser::NFileBrowser* pane) override {
        messages.push_back({id, pane});
    }
    void ShowListingFailure(browser::NFileBrowser*, const QString& message) override {
        failures.push_back(message);
    }

    struct Command {
        int number;
        std::string param;
    };
    bool accept = true;
    bool lockOnStart = true;
    std::vector<Command> commands;
    std::vector<QString> titles;
    std::vector<QString> failures;
    std::vector<std::pair<std::int32_t, browser::NFileBrowser*>> messages;
};

// A folder of its own under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-pane-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;  // a leftover folder in /tmp harms no later test
        if (!path_.empty()) {
            std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
            std::filesystem::remove_all(path_, ignored);
        }
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& content = "x");

// A remote entry (the pane's rows point at it; the list owns it).
FileInfoClass* Entry(CFileInfoList& list, const char* name, std::uint64_t size, std::uint32_t bits,
                     std::int64_t unixTime = 1600000000);

// A local pane showing the folder, the folders first and sorted by name.
std::unique_ptr<browser::NFileBrowser> LocalPane(FakeOwner& owner, seams::Scheduler& clock,
                                                 const std::string& folder);

std::vector<QString> Names(const browser::NFileBrowserRow::List& rows);
std::vector<QString> TopNames(browser::NFileBrowser& pane);

}  // namespace panetest
