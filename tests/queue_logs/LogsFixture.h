// Shared pieces of the headless log tests: one event loop for the run and a
// private temporary folder per test.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace logstest {

// A fresh folder (mkdtemp), removed with everything in it afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

}  // namespace logstest
