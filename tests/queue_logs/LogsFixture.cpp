/*
 * Gives the log tests one QCoreApplication that lives for the whole run, plus temporary folders
 * and whole-file reading and writing. The application is registered during static initialisation,
 * so linking this code is enough.
 */
#include "LogsFixture.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace logstest {

namespace {

class ApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // QCoreApplication keeps references to argc and argv, so they must outlive this function;
        // hence the statics.
        static int argc = 1;
        static char name[] = "test_queue_logs";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QCoreApplication> app_;
};

// GoogleTest takes ownership of the environment and deletes it, so it is never deleted here.
[[maybe_unused]] testing::Environment* const gEnvironment =
    testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-logs-XXXXXX").string();
    // mkdtemp writes the final name into `pattern` itself, so the path may be taken from it only
    // after the call succeeded.
    if (::mkdtemp(pattern.data()) != nullptr) {
        fPath = pattern;
    }
}

TempFolder::~TempFolder() {
    std::error_code ignored;  // a leftover temporary folder harms no test
    std::filesystem::remove_all(fPath, ignored);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace logstest
