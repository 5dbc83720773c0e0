// Widget tests run on the offscreen platform: one application object for
// the whole test program, screenshots under the build folder.
#pragma once

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace guitest {

inline QApplication& App() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_services_ui";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Lets posted events (deferred deletes, layout) run.
inline void Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Writes the widget's picture to <build>/screenshots/<name>.png.
inline void Screenshot(QWidget* widget, const QString& name) {
    const QString folder = QStringLiteral(OSTREL_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    widget->resize(widget->size().expandedTo(widget->sizeHint()));
    Settle();
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
}

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        window = new QWidget;
        window->resize(640, 420);
        window->setWindowTitle(QStringLiteral("Ostrel"));
        window->show();
    }
    void TearDown() override {
        delete window;
        Settle();
    }
    QWidget* window = nullptr;
};

}  // namespace guitest
