#include "app/seams/AnswerToken.h"

#include "core/PortComm.h"

namespace seams {

std::shared_ptr<AnswerToken> AnswerToken::ForWorker(CPortComm* worker) {
    if (!worker) return WithWriter({});
    return WithWriter([worker](unsigned code, const QByteArray& payload) {
        worker->Signal(code, static_cast<unsigned>(payload.size()),
                       payload.isEmpty() ? nullptr : payload.constData());
    });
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
    fWriter = nullptr;
    writer(code, payload);
    return true;
}

}  // namespace seams
