#include "platform/qt/MainRunLoopBridge.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/PortComm.h"
#include "core/XThread.h"
#include "platform/RunLoop.h"

namespace {

constexpr int kSafetyTimeoutMillis = 10000;

// A worker like the engine's: asks one question, then ends its job.
class AskingWorker : public CThread, public CPortComm {
public:
    AskingWorker() : CPortComm(kPortCommEngine) {}
    bool UserStopRequest() override { return ThreadShouldStop(); }
    std::atomic<int> answer{-1};

protected:
    int RunThreadFunc() override {
        ForwardProgress(1000, 2000, false);
        answer = ForwardMsgAndWait(nullptr, nullptr, nullptr);
        ForwardEotMsg();
        return 0;
    }
};

struct GuiSide {
    QApplication* app = nullptr;
    std::thread::id guiThread;
    std::vector<std::thread::id> callbackThreads;
    std::vector<std::int32_t> ids;
};

void Receive(plat::LocalPort&, std::int32_t id, const plat::Data* payload, void* info) {
    auto* gui = static_cast<GuiSide*>(CPortComm::GetDestObject(info));
    if (!gui) return;  // port released
    gui->callbackThreads.push_back(std::this_thread::get_id());
    gui->ids.push_back(id);
    CPortComm* sender = nullptr;
    void* request = nullptr;
    if (id == kMsgQuestion && PortPayload::ReadQuestion(payload, &sender, &request))
        sender->Signal(kAnswerYes, 0, nullptr);
    if (id == kMsgEndOfJob) gui->app->quit();
}

TEST(MainRunLoopBridge, AWorkersMessagesAreHandledOnTheGuiThread) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "test_app";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> ownApp;
    if (!QCoreApplication::instance()) ownApp = std::make_unique<QApplication>(argc, argv);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);

    plat::MainRunLoopBridge bridge;
    GuiSide gui{app, std::this_thread::get_id(), {}, {}};
    const plat::UString portName = plat::UString::Lit("bridge.test");
    CPortComm::PortRef port = CPortComm::CreateCommPort(&gui, portName, &Receive);
    ASSERT_TRUE(port);

    auto worker = std::make_shared<AskingWorker>();
    ASSERT_EQ(worker->OpenPipe(), 0);
    worker->SetPortName(portName);
    ASSERT_TRUE(worker->CreateThread(false));

    bool timedOut = false;
    QTimer::singleShot(kSafetyTimeoutMillis, app, [&] {
        timedOut = true;
        app->quit();
    });
    app->exec();

    EXPECT_FALSE(timedOut) << "the end message never reached the GUI thread";
    EXPECT_EQ(worker->answer.load(), int(kAnswerYes));
    EXPECT_EQ(gui.ids, (std::vector<std::int32_t>{kMsgProgress, kMsgQuestion, kMsgEndOfJob}));
    for (std::thread::id id : gui.callbackThreads) EXPECT_EQ(id, gui.guiThread);

    CThread::StopAndRelease(worker);
    CPortComm::ReleaseCommPort(port);
}

}  // namespace
