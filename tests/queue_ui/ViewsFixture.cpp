/*
 * Gives the view tests a single QApplication that gtest builds before the first test and destroys
 * after the last, along with screenshot and temporary folder helpers. The environment registers
 * itself during static initialisation, so a test needs no setup call of its own. SaveScreenshot
 * relies on that application, since it flushes deferred deletions before it grabs the widget.
 */
#include "ViewsFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFont>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace viewstest {

namespace {

class ApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // Qt picks its platform plugin while QApplication is constructed, so this has to come
        // first.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv for its whole life, so they must outlive
        // SetUp.
        static int argc = 1;
        static char name[] = "test_queue_ui";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        QApplication::setStyle(QStringLiteral("Fusion"));
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// gtest takes ownership of the environment and deletes it.
[[maybe_unused]] testing::Environment* const gEnvironment =
    testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

void SaveScreenshot(QWidget& widget, const char* name) {
    QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
    // Cell widgets a reload replaced go at the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString path = QStringLiteral(OSTREL_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name));
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-queue-ui-XXXXXX").string();
    // mkdtemp replaces the X's in place; on failure fPath stays empty.
    if (::mkdtemp(pattern.data()) != nullptr) {
        fPath = pattern;
    }
}

TempFolder::~TempFolder() {
    std::error_code ignored;  // a leftover temporary folder harms no test
    std::filesystem::remove_all(fPath, ignored);
}

}  // namespace viewstest
