/*
 * Builds tokens whose writer is usable once. ForWorker() makes writers that signal the worker with
 * the question number, and answer() empties the writer before running it, so an empty writer is
 * both the answered mark and the guard that stops the destructor's cancel from following a real
 * answer.
 */
#include "seams/AnswerToken.h"

#include "core/PortComm.h"

namespace seams {

namespace {

void Write(CPortComm& worker, std::uint32_t question, unsigned code, const QByteArray& payload) {
    worker.Signal(code, static_cast<unsigned>(payload.size()), payload.isEmpty() ? nullptr : payload.constData(),
                  question);
}

}  // namespace

std::shared_ptr<AnswerToken> AnswerToken::ForWorker(CPortComm* worker, std::uint32_t question) {
    // An empty writer makes a token that counts as answered from the start: answer() and
    // stillAsked() both return false.
    if (!worker) return WithWriter({});
    auto token = WithWriter([worker, question](unsigned code, const QByteArray& payload) {
        Write(*worker, question, code, payload);
    });
    if (question != CPortComm::kNoQuestion) token->fAsking = [worker, question] { return worker->IsAsking(question); };
    return token;
}

std::shared_ptr<AnswerToken> AnswerToken::ForWorker(std::weak_ptr<CPortComm> worker, std::uint32_t question) {
    auto token = WithWriter([worker, question](unsigned code, const QByteArray& payload) {
        if (std::shared_ptr<CPortComm> alive = worker.lock()) Write(*alive, question, code, payload);
    });
    // Without a question number there is nothing to look up, so stillAsked() then rests on the
    // writer alone.
    if (question != CPortComm::kNoQuestion) {
        token->fAsking = [worker = std::move(worker), question] {
            const std::shared_ptr<CPortComm> alive = worker.lock();
            return alive && alive->IsAsking(question);
        };
    }
    return token;
}

std::shared_ptr<AnswerToken> AnswerToken::WithWriter(Writer writer) {
    return std::make_shared<AnswerToken>(std::move(writer));
}

AnswerToken::AnswerToken(Writer writer) : fWriter(std::move(writer)) {}

AnswerToken::~AnswerToken() { answer(kAnswerCancel); }

bool AnswerToken::answer(unsigned code) { return answer(code, QByteArray()); }

bool AnswerToken::answer(unsigned code, const QByteArray& payload) {
    if (!fWriter) return false;
    // Cleared before writing: a writer that drops the last holder of this
    // token must not answer a second time from the destructor.
    Writer writer = std::move(fWriter);
    // A moved-from std::function is left in an unspecified state, and isAnswered() needs it empty.
    fWriter = nullptr;
    writer(code, payload);
    return true;
}

}  // namespace seams
