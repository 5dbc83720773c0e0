/*
 * Carries the synchronisation choices from the preferences to the sheet and back, turns them into
 * engine options, and reads the plan's counts out of the comparison's result. The first index of
 * the choices table is the direction, in the order SL, SR, M, and loading, storing and converting
 * all rely on that order. Each of the three passes the direction through DirectionOf, so an
 * unknown value has become download before it is stored or used as an index.
 */
#include "window/SynchroChoices.h"

#include <cstdint>
#include <sstream>

#include "services/NPrefs.h"

namespace window {
namespace {

using Choices = seams::SynchroChoices;
using EDirection = SSynchroOptions::EDirection;

int DirectionOf(std::int32_t stored) {
    return stored >= Choices::kUpload && stored <= Choices::kBoth ? int(stored) : Choices::kDownload;
}

}  // namespace

seams::SynchroChoices SynchroChoicesOf(const NPrefs& prefs) {
    Choices choices;
    std::int32_t c[3][4] = {};
    prefs.SynchroCombosSL(&c[0][0], &c[0][1], &c[0][2], &c[0][3]);
    prefs.SynchroCombosSR(&c[1][0], &c[1][1], &c[1][2], &c[1][3]);
    prefs.SynchroCombosM(&c[2][0], &c[2][1], &c[2][2], &c[2][3]);
    for (std::size_t d = 0; d < 3; ++d)
        for (std::size_t i = 0; i < 4; ++i) choices.choices[d][i] = int(c[d][i]);
    choices.direction = DirectionOf(prefs.SynchroType());
    choices.removeLone = prefs.FullSynchro();
    choices.sizeOnly = prefs.IgnoreDate();
    choices.subfolders = prefs.SubDirs();
    return choices;
}

void StoreSynchroChoices(const seams::SynchroChoices& choices, NPrefs& prefs) {
    const auto& c = choices.choices;
    prefs.SetSynchroCombosSL(c[0][0], c[0][1], c[0][2], c[0][3]);
    prefs.SetSynchroCombosSR(c[1][0], c[1][1], c[1][2], c[1][3]);
    prefs.SetSynchroCombosM(c[2][0], c[2][1], c[2][2], c[2][3]);
    prefs.SetSynchroType(DirectionOf(choices.direction));
    prefs.SetFullSynchro(choices.removeLone);
    prefs.SetIgnoreDate(choices.sizeOnly);
    prefs.SetSubDirs(choices.subfolders);
}

SSynchroOptions SynchroOptionsFor(const seams::SynchroChoices& choices) {
    const int direction = DirectionOf(choices.direction);
    const EDirection engineDirection = direction == Choices::kUpload     ? EDirection::kUpload
                                       : direction == Choices::kDownload ? EDirection::kDownload
                                                                         : EDirection::kBoth;
    SSynchroOptions options = SSynchroOptions::For(engineDirection, choices.removeLone);
    const auto& c = choices.choices[std::size_t(direction)];
    // The range is tested on the int, before narrowing to 16 bits: 65536 would otherwise wrap to 0
    // and pass for another choice. A value outside the range becomes kAct.
    const auto choice = [](int value) {
        return std::uint16_t(value >= SSynchroOptions::kLeave && value <= SSynchroOptions::kListOnly
                                 ? value
                                 : SSynchroOptions::kAct);
    };
    options.localOnly = choice(c[0]);
    options.localNewer = choice(c[1]);
    options.remoteOnly = choice(c[2]);
    options.remoteNewer = choice(c[3]);
    // Removing what the side copied to holds alone acts on those items, whatever their own choice.
    if (options.deleteLoneItems) {
        // An upload copies to the server, so the items held alone there are the remoteOnly ones; a
        // kLeave chosen for them is overridden here.
        if (engineDirection == EDirection::kUpload) options.remoteOnly = SSynchroOptions::kAct;
        else options.localOnly = SSynchroOptions::kAct;
    }
    options.sizeOnly = choices.sizeOnly;
    options.subfolders = choices.subfolders;
    return options;
}

std::optional<SSynchroPlan> SynchroPlanOf(const std::string& resultText) {
    std::istringstream in(resultText);
    unsigned long long bytes = 0;
    unsigned files = 0;
    SSynchroPlan plan;
    // All five numbers must parse, and text after the fifth is ignored. "1000 3 2 1 0" gives 2
    // downloads, 1 upload and 0 deletions; the bytes and files are read just to get past them.
    if (!(in >> bytes >> files >> plan.downloads >> plan.uploads >> plan.deletions)) return std::nullopt;
    return plan;
}

}  // namespace window
