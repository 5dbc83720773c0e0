// What an offscreen window test against the test servers stands on: the
// application object, a private home with its user defaults, the manual
// clock, plain FTP engines, the history log and the program's transfer
// queue, and the document services; a fixture derives from it and adds its
// window.
#pragma once

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "DocumentServices.h"
#include "ServedWindow.h"
#include "TempHome.h"
#include "app/TransferQueueHost.h"
#include "platform/UserDefaults.h"
#include "queue/NNewHistoryLog.h"
#include "seams/FakeSettings.h"
#include "seams/ManualScheduler.h"

namespace apptest {

struct ServedWindowRig {
    // A picture of `what` in the build folder's screenshots.
    static void Shot(QWidget& what, const char* name) {
        const QString shots = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
        ASSERT_TRUE(QDir().mkpath(shots));
        EXPECT_TRUE(what.grab().save(shots + QStringLiteral("/%1.png").arg(QLatin1String(name))));
    }

    bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[5] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
    testsupport::TempHome home;
    plat::UserDefaults store{home.defaultsFile()};
    seams::ManualScheduler clock;
    PlainFtpFactory engines;
    seams::FakeSettings settings;
    NNewHistoryLog history{settings, home.path() + "/HistoryLog", [] { return double(std::time(nullptr)); }};
    TransferQueueHost queue{clock, settings, engines, history, std::string()};
    DocumentServices services;
};

}  // namespace apptest
