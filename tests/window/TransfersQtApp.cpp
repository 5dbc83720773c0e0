// One Qt core application for the whole run, made only when none exists yet.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace {

class CoreApplication : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_window";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) fApp = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { fApp.reset(); }

private:
    std::unique_ptr<QCoreApplication> fApp;
};

[[maybe_unused]] testing::Environment* const kCoreApplication =
    testing::AddGlobalTestEnvironment(new CoreApplication);

}  // namespace
