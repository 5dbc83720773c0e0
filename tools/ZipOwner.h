// What the archive object needs of the pane that owns it and of the pane's
// window. Every call comes on the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/EngineEvents.h"
#include "platform/Value.h"

// The pane's transfer icon while a job runs.
enum class EZipIcon {
    kNone,    // deleting: the icon stays as it is
    kPack,    // "Zpack": creating, adding
    kUnpack,  // "Zunpack": extracting
    kList,    // "Zlist": listing
};
// The image name of the icon; null for kNone.
const char* ZipIconName(EZipIcon icon);

// The messages of the archive's channel come as the one reader reads them
// (EngineEvents): 9 the name, 5 to 8 progress, 1 a question (its code and
// buttons are the archive's QuestionCode() and AnswerMask()), 4 the end.
class ZipOwner : public EngineEvents {
public:
    ~ZipOwner() override = default;

    // A job starts: the window's progress goes back to 0 and the pane shows
    // the icon; `listing` also puts "ListArch" into the pane's status.
    virtual void ZipJobStarting(EZipIcon icon, bool listing) = 0;
    // The entry the pane selects after the selection went away (the display
    // name), read when a change to the archive starts; none for none.
    virtual std::optional<std::string> FileSelAfterRemoving() = 0;
    // The pane forgets its time texts before a new listing.
    virtual void ClearTimeStrings() = 0;
    // The user default "warnExisting": ask before replacing existing items.
    virtual bool WarnExisting() = 0;
};
