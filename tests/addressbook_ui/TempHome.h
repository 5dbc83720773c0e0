// A private folder per test, made HOME and XDG_DATA_HOME for the test's life,
// so the store lands in a folder no other test touches.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "services/NAppHelp.h"

class TempHome {
public:
    TempHome() {
        char pattern[] = "/tmp/ostrel-ab-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        root_ = made != nullptr ? made : "/nonexistent";
        Keep("HOME");
        Keep("XDG_DATA_HOME");
        setenv("HOME", root_.c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        NAppHelp::ResetFolderCacheForTesting();
    }
    ~TempHome() {
        for (const auto& [name, value] : kept_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        NAppHelp::ResetFolderCacheForTesting();
        std::error_code ignored;  // a folder left behind in /tmp harms no later test
        std::filesystem::remove_all(root_, ignored);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& Root() const { return root_; }

private:
    void Keep(const char* name) {
        const char* value = std::getenv(name);
        kept_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }

    std::string root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};
