// Command 44: another location's items (an archive's members) copied into
// the server's folder by the one copy of the locations, straight from the
// source's stream. Each file is checked whole and nothing cut short stays
// under its name; a file the server holds already is asked about, as an
// upload asks.
#include <utility>

#include "core/ExistingItem.h"
#include "core/OverwritePayload.h"
#include "engine/FtpClient.h"
#include "engine/ProtocolLocation.h"
#include "engine/Questions.h"

namespace {

// The answer about a file the server holds, the batch's "to all" answer first.
locationcopy::EExisting AnswerExisting(ZIziClient& c, existing::CBatchAnswer& batch, const FileInfoClass& source,
                                       const FileInfoClass& there, bool more) {
    using locationcopy::EExisting;
    // Over a folder no file goes.
    if (there.attributes & kFileAttrFolder) return EExisting::kSkip;
    const existing::SDecision decision = existing::DecideAsking({false, there.size}, batch, [&] {
        const CString shownText = c.ConvertFileName(source.name.c_str());
        const plat::UString shown = shownText.Get() ? *shownText.Get() : plat::UString();
        const plat::Value payload =
            ConvertOWFilesIntoArray(shown, source.size, there.size, &source.modTime, &there.modTime, kOWUpload,
                                    c.Prefs().thSep, c.Prefs().byteText.c_str());
        std::uint32_t mask = question::kMaskReplaceCancelSkip;
        if (more) mask |= question::kMaskToAllButtons;
        const int answer = question::Ask(c, FtpFileExistErr, mask, &payload, nullptr, question::EMemory::kForget);
        c.fError = FtpNoErr;
        return answer;
    });
    switch (decision.action) {
        case existing::EAction::kReplace: return EExisting::kReplace;
        // A typed name is not offered here: the item is left out rather than sent over the file.
        case existing::EAction::kSkip: case existing::EAction::kNewName: return EExisting::kSkip;
        default: return EExisting::kStop;
    }
}

}  // namespace

void ZIziClient::SetCopySource(locationcopy::SourceMaker maker) {
    std::lock_guard<std::mutex> lock(fCopyIn.mutex);
    fCopyIn.source = std::move(maker);
}

bool ZIziClient::CopyIn() {
    locationcopy::SourceMaker maker;
    {
        std::lock_guard<std::mutex> lock(fCopyIn.mutex);
        maker = std::exchange(fCopyIn.source, nullptr);
    }
    if (!maker) {
        fError = FtpInitErr;
        return false;
    }
    if (!SetupConnection(fCmd.param1.c_str())) return false;
    CProtocolLocation here(*this);
    locationcopy::SSource source = maker([&here] { return here.Stopped(); });
    if (source.declined) {
        fCopyIn.declined = true;
        return true;
    }
    if (!source.location) {
        if (here.Stopped()) return false;
        fCopyIn.why = source.why;
        fError = FtpFileReadErr;
        return false;
    }
    existing::CBatchAnswer batch;
    const locationcopy::ExistingRule rule = [&](const FileInfoClass& item, const FileInfoClass& there, bool more) {
        return AnswerExisting(*this, batch, item, there, more);
    };
    const locationcopy::SCopied copied = locationcopy::CopyItems(*source.location, source.items, here, rule);
    if (copied.answeredStop) {
        fError = FtpUserErr;
        return false;
    }
    const CFolderWalk::SCount& count = copied.count;
    // Files the user chose to leave out are no failure; anything else not copied is.
    if (!copied.failedAt && !count.stopped && count.failed == 0 && count.skipped == copied.answeredSkips &&
        copied.links == 0)
        return true;
    if (copied.failedAt == source.location.get() && source.reasons) fCopyIn.why = source.reasons();
    if (copied.error != FtpNoErr)
        fError = copied.error;
    else
        fError = copied.failedAt == &here ? FtpFileWriteErr : FtpFileReadErr;
    return false;
}
