// A worker's question (message 1) travels to the window wrapped in an answer
// token: the token writes exactly one answer back into the worker's pipe, and
// answers 2 (cancel) when the last holder lets go of it unanswered, so no
// path of the window can leave a worker waiting for ever.
//
// Tokens are shared (std::shared_ptr) so that a sheet's continuation, which
// is copied around, can hold one.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>

class CPortComm;

namespace seams {

class AnswerToken {
public:
    // Writes one answer: the code and its payload, sized from the bytes.
    using Writer = std::function<void(unsigned code, const QByteArray& payload)>;

    // A token that answers the worker's question number `question` (from the
    // question's payload) through CPortComm::Signal; an answer that comes
    // after the worker gave up waiting is dropped by the channel. The sender
    // must outlive the token: prefer the shared form where the window holds
    // its engine object that way.
    static std::shared_ptr<AnswerToken> ForWorker(CPortComm* worker, std::uint32_t question);
    // The same for a sender owned through shared pointers: a sender already
    // released is not answered.
    static std::shared_ptr<AnswerToken> ForWorker(std::weak_ptr<CPortComm> worker, std::uint32_t question);
    // A token with its own way of answering (queue tasks, tests).
    static std::shared_ptr<AnswerToken> WithWriter(Writer writer);

    explicit AnswerToken(Writer writer);
    ~AnswerToken();
    AnswerToken(const AnswerToken&) = delete;
    AnswerToken& operator=(const AnswerToken&) = delete;

    // The first answer goes back; later ones are ignored (false).
    bool answer(unsigned code);
    bool answer(unsigned code, const QByteArray& payload);
    bool isAnswered() const { return !fWriter; }
    // False once the worker gave up waiting (a stop): its question's request
    // must not be read any more. Tokens of other answerers are always asked.
    bool stillAsked() const { return !isAnswered() && (!fAsking || fAsking()); }

private:
    Writer fWriter;  // empty once the answer went back
    std::function<bool()> fAsking;
};

using AnswerTokenPtr = std::shared_ptr<AnswerToken>;

}  // namespace seams
