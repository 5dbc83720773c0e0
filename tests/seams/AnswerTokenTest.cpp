// The answer token writes exactly one answer into a waiting worker's pipe.
#include "seams/AnswerToken.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <vector>

#include "core/PortComm.h"

namespace {

struct Written {
    unsigned code;
    QByteArray payload;
};

// The writer keeps a reference to the vector, so the vector must be declared before the token and
// outlive it: dropping an unanswered token writes too.
seams::AnswerTokenPtr Recording(std::vector<Written>& into) {
    return seams::AnswerToken::WithWriter(
        [&into](unsigned code, const QByteArray& payload) { into.push_back({code, payload}); });
}

TEST(AnswerToken, OnlyTheFirstAnswerGoesBack) {
    std::vector<Written> written;
    auto token = Recording(written);
    EXPECT_TRUE(token->answer(kAnswerNo));
    EXPECT_FALSE(token->answer(kAnswerYes));
    // Destroying a token that has answered must add no cancel, or the size below would be 2.
    token.reset();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].code, kAnswerNo);
}

TEST(AnswerToken, DroppedUnansweredItCancels) {
    std::vector<Written> written;
    { auto token = Recording(written); }
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].code, kAnswerCancel);
    EXPECT_TRUE(written[0].payload.isEmpty());
}

// The writer destroys the token while answer() is still running. The token must therefore count as
// answered before its writer is called; otherwise its destruction here would write a kAnswerCancel
// as the second entry.
TEST(AnswerToken, AWriterThatDropsTheTokenDoesNotAnswerTwice) {
    std::vector<Written> written;
    seams::AnswerTokenPtr token;
    token = seams::AnswerToken::WithWriter([&](unsigned code, const QByteArray&) {
        written.push_back({code, {}});
        token.reset();
    });
    token->answer(kAnswerYes);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].code, kAnswerYes);
}

class PipeComm : public CPortComm {
public:
    // The smallest worker that can wait on a real pipe; it reports no stop request from the user.
    PipeComm() : CPortComm(kPortCommEngine) {}
    bool UserStopRequest() override { return false; }
};

TEST(AnswerToken, APayloadReachesThePipeWhole) {
    PipeComm worker;
    ASSERT_EQ(worker.OpenPipe(), 0);
    // Longer than any fixed buffer a name or a log-in was once kept in.
    const QByteArray login = QByteArray("user\n") + QByteArray(3000, 'p') + "\xC3\xA9";
    // One thread writes and then reads, so the whole answer has to fit into the pipe's buffer: 5 +
    // 3000 + 2 = 3007 bytes of payload, the last two being one UTF-8 character.
    seams::AnswerToken::ForWorker(&worker, CPortComm::kNoQuestion)->answer(kAnswerYes, login);
    unsigned length = 0;
    CPortComm::AnswerBuffer data;
    EXPECT_EQ(worker.WaitForSignal(&length, &data), int(kAnswerYes));
    ASSERT_EQ(length, unsigned(login.size()));
    ASSERT_NE(data, nullptr);
    // Compared by length, because nothing here relies on a zero byte after the payload.
    EXPECT_EQ(QByteArray(data.get(), int(length)), login);
}

TEST(AnswerToken, AWorkerTokenDroppedUnansweredCancelsTheWait) {
    PipeComm worker;
    ASSERT_EQ(worker.OpenPipe(), 0);
    // The temporary token dies at the end of this statement, so the cancel is already in the pipe
    // when the wait begins.
    seams::AnswerToken::ForWorker(&worker, CPortComm::kNoQuestion);  // dropped at once
    EXPECT_EQ(worker.WaitForSignal(nullptr, nullptr), int(kAnswerCancel));
}

TEST(AnswerToken, AReleasedSenderIsNotAnswered) {
    auto worker = std::make_shared<PipeComm>();
    ASSERT_EQ(worker->OpenPipe(), 0);
    auto token = seams::AnswerToken::ForWorker(std::weak_ptr<CPortComm>(worker), CPortComm::kNoQuestion);
    // This was the sole owner; the token holds just a weak_ptr, so the worker is destroyed here
    // and the answer finds nobody.
    worker.reset();
    EXPECT_TRUE(token->answer(kAnswerYes)) << "the token is spent even when nobody is left to hear it";
    EXPECT_TRUE(token->isAnswered());
}

}  // namespace
