// The synchronisation sheet's choices as the preferences keep them and as
// the engine takes them, and the plan's counts as the comparison reports
// them. The directions' groups of four are the preference groups "SL"
// (upload), "SR" (download) and "M" (both ways); "SynchroType" is the
// direction, "FullSynchro" the removal, "IgnoreDate" sizes alone and
// "SubDirs" the sub-folders.
#pragma once

#include <optional>
#include <string>

#include "engine/EngineServices.h"
#include "seams/SheetRequest.h"

class NPrefs;

namespace window {

seams::SynchroChoices SynchroChoicesOf(const NPrefs& prefs);
void StoreSynchroChoices(const seams::SynchroChoices& choices, NPrefs& prefs);

// What the engine compares and carries out for the choices.
SSynchroOptions SynchroOptionsFor(const seams::SynchroChoices& choices);

struct SSynchroPlan {
    unsigned downloads = 0;
    unsigned uploads = 0;
    unsigned deletions = 0;
    bool Empty() const { return downloads == 0 && uploads == 0 && deletions == 0; }
};
// The comparison's result text "BYTES FILES DOWNLOADS UPLOADS DELETIONS"; none when it is not that.
std::optional<SSynchroPlan> SynchroPlanOf(const std::string& resultText);

}  // namespace window
