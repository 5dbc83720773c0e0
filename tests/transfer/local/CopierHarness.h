// The window's end of a local worker, for the tests: owns the receiving port
// on the test thread, answers each question through the test's handler and
// records the questions, the names shown and the end message.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/PortComm.h"
#include "engine/Questions.h"
#include "platform/RunLoop.h"
#include "platform/Value.h"
#include "transfer/local/LocalCopier.h"

namespace localtest {

struct SQuestion {
    int code = 0;
    std::uint32_t mask = 0;
    std::string text;                  // the item's name, for most questions
    std::vector<std::string> details;  // the overwrite details, for 36 and 37
    int err = 0;                       // the system's error behind it (0: none)
};

struct SReply {
    int code = static_cast<int>(kAnswerYes);
    std::string text = {};
};

// Runs the work until its end message arrives (or the limit passes).
class WorkerReceiver {
public:
    using Handler = std::function<SReply(const SQuestion&)>;
    // Reads the open question of the sender (its code and buttons).
    using QuestionReader = std::function<SQuestion(CPortComm* sender, const void* request)>;

    static constexpr double kLimitSeconds = 60.0;
    static constexpr double kSliceSeconds = 0.01;

    WorkerReceiver(Handler handler, QuestionReader reader) : fHandler(std::move(handler)), fReader(std::move(reader)) {
        static std::atomic<int> counter{0};
        fPortName = plat::UString::Lit("local-test." + std::to_string(getpid()) + "." + std::to_string(++counter));
        fPort = CPortComm::CreateCommPort(this, fPortName, &WorkerReceiver::Receive);
    }
    ~WorkerReceiver() {
        plat::RunLoop::Current().ProcessPending();
        CPortComm::ReleaseCommPort(fPort);
    }
    WorkerReceiver(const WorkerReceiver&) = delete;
    WorkerReceiver& operator=(const WorkerReceiver&) = delete;

    const plat::UString& PortName() const { return fPortName; }

    // Delivers messages until the end message; false when it never came.
    bool WaitForEnd() {
        const bool ended = plat::RunLoop::Current().RunUntil([this] { return fEnded; }, kLimitSeconds);
        plat::RunLoop::Current().ProcessPending();
        return ended;
    }
    void Restart() {
        fEnded = false;
        fQuestions.clear();
        fNames.clear();
    }

    const std::vector<SQuestion>& Questions() const { return fQuestions; }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const auto& question : fQuestions) codes.push_back(question.code);
        return codes;
    }
    const std::vector<std::string>& Names() const { return fNames; }
    bool Ended() const { return fEnded; }

private:
    static void Receive(plat::LocalPort&, std::int32_t id, const plat::Data* payload, void* info) {
        auto* self = static_cast<WorkerReceiver*>(CPortComm::GetDestObject(info));
        if (!self) return;
        if (id == kMsgEndOfJob) self->fEnded = true;
        if (id == kMsgItemName && payload) self->fNames.emplace_back(payload->begin(), payload->end());
        if (id == kMsgQuestion) self->Answer(payload);
    }
    void Answer(const plat::Data* payload) {
        CPortComm* sender = nullptr;
        void* request = nullptr;
        std::uint32_t number = CPortComm::kNoQuestion;
        ASSERT_TRUE(PortPayload::ReadQuestion(payload, &sender, &request, &number));
        const SQuestion question = fReader(sender, request);
        fQuestions.push_back(question);
        const SReply reply = fHandler(question);
        sender->Signal(static_cast<unsigned>(reply.code), static_cast<unsigned>(reply.text.size()),
                       reply.text.empty() ? nullptr : reply.text.data(), number);
    }

    Handler fHandler;
    QuestionReader fReader;
    plat::UString fPortName;
    CPortComm::PortRef fPort;
    bool fEnded = false;
    std::vector<SQuestion> fQuestions;
    std::vector<std::string> fNames;
};

// The copy object's question as the window reads it.
inline SQuestion ReadCopyQuestion(CPortComm* sender, const void* request) {
    SQuestion question;
    auto* copy = dynamic_cast<CFSCopyObject*>(sender);
    if (!copy) return question;
    question.code = copy->QuestionCode();
    question.mask = copy->AnswerMask();
    question.err = copy->QuestionErrno();
    if (!request) return question;
    if (question.code == FtpFileExistErr || question.code == FtpDirExistErr) {
        for (const plat::Value& value : *static_cast<const plat::Value*>(request)->AsArray())
            if (const plat::UString* text = value.AsString()) question.details.push_back(text->ToUTF8());
        if (!question.details.empty()) question.text = question.details.front();
    } else {
        question.text = static_cast<const plat::UString*>(request)->ToUTF8();
    }
    return question;
}

// A copier whose messages reach the test thread.
class CopierHarness {
public:
    explicit CopierHarness(WorkerReceiver::Handler handler, CFSCopyObject::TrashHandler trash = {})
        : fReceiver(std::move(handler), &ReadCopyQuestion), fCopier(std::make_shared<CLocalCopier>(std::move(trash))) {
        fCopier->SetPortName(fReceiver.PortName());
    }
    ~CopierHarness() { CThread::StopAndRelease(fCopier); }

    // One run over the paths; false when the end message never came.
    // `chosen` runs once the items are chosen, before the run starts.
    bool Run(const std::vector<std::string>& paths, const std::string* destination, bool move,
             const std::string& newName = {}, const std::function<void()>& chosen = {}) {
        CFileInfoList items;
        for (const auto& path : paths) EXPECT_TRUE(CLocalCopier::AddItem(items, path)) << path;
        if (chosen) chosen();
        fReceiver.Restart();
        const plat::FSSpec folder{1, destination ? *destination : std::string()};
        EXPECT_TRUE(fCopier->MoveOrCopy(items, destination ? &folder : nullptr, move, newName));
        const bool ended = fReceiver.WaitForEnd();
        fCopier->Release();
        return ended;
    }
    bool Copy(const std::vector<std::string>& paths, const std::string& destination) {
        return Run(paths, &destination, false);
    }
    bool Move(const std::vector<std::string>& paths, const std::string& destination) {
        return Run(paths, &destination, true);
    }
    bool Duplicate(const std::vector<std::string>& paths) { return Run(paths, nullptr, false); }

    WorkerReceiver& Receiver() { return fReceiver; }
    CLocalCopier& Copier() { return *fCopier; }

private:
    WorkerReceiver fReceiver;
    std::shared_ptr<CLocalCopier> fCopier;
};

// Answers every question with one code.
inline WorkerReceiver::Handler AnswerAlways(int code) {
    return [code](const SQuestion&) { return SReply{code}; };
}

}  // namespace localtest
