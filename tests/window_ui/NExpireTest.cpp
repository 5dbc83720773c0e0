// The link expiry picker as a person sees it: it starts 12 hours ahead,
// its text follows the chosen moment, OK answers it and closing answers 0.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "seams/Strings.h"
#include "window/ExpiryChoice.h"
#include "window/ui/NExpire.h"

namespace {

// Made on the first call and never deleted, so it outlives the widgets of both tests. The platform
// is set before the constructor, which reads it, so no display is needed.
QApplication& App() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_window_ui";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

TEST(NExpire, StartsTwelveHoursAheadAndFollowsTheChosenMoment) {
    App();
    NExpire picker(seams::DefaultStrings(), true, nullptr);
    picker.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(picker.TimeLeft()->text().toStdString(), "Valid for 12 hours and 0 minutes from now.");
    const QString folder = QStringLiteral(OSTREL_SCREENSHOT_DIR);
    // Saving an image does not create missing folders, so the path is made first.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(picker.grab().save(folder + "/expiry-picker.png"));
    // This is 183870 seconds: 2 days, 3 hours, 4 minutes and 30 spare seconds. The spare half
    // minute keeps the text at 4 minutes although time passes before it is read.
    picker.DatePicker()->setDateTime(QDateTime::currentDateTime().addSecs(2 * 86400 + 3 * 3600 + 4 * 60 + 30));
    EXPECT_EQ(picker.TimeLeft()->text().toStdString(), "Valid for 2 days, 3 hours and 4 minutes from now.");
}

TEST(NExpire, OkAnswersTheMomentAndClosingAnswersNothing) {
    App();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The modal run ends by the button or by closing, as a person would.
    QTimer::singleShot(0, [] {
        // The picker exists only inside GetExpirationTime, so its button is looked up by object
        // name among the top-level widgets. The zero timer waits for an event loop, which that
        // call runs.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* ok = widget->findChild<QPushButton*>(QStringLiteral("expiryOk"))) ok->click();
    });
    const std::int64_t chosen = NExpire::GetExpirationTime(seams::DefaultStrings(), false, nullptr);
    // now is read before the picker opens, so the answer may lie later by the time that took; the
    // limits allow one second below and a minute above.
    EXPECT_GE(chosen, now + window::kDefaultExpirySeconds - 1);
    EXPECT_LE(chosen, now + window::kDefaultExpirySeconds + 60);
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QStringLiteral("expiryPicker")) widget->close();
    });
    EXPECT_EQ(NExpire::GetExpirationTime(seams::DefaultStrings(), false, nullptr), 0);
}

}  // namespace
