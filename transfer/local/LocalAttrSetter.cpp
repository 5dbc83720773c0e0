/*
 * Hands the finder's attribute change to a worker thread; ChangeAttr resets the results and the
 * body refills them.
 */
#include "transfer/local/LocalAttrSetter.h"

// The body must end before fFailedPaths is destroyed; the base destructor would stop it too late.
CLocalAttrSetter::~CLocalAttrSetter() { StopAndWaitForBody(); }

bool CLocalAttrSetter::ChangeAttr(const plat::FSSpec& folder, std::uint16_t attributes, bool collectErrors) {
    WaitForBodyEnd();
    fItem = folder;
    fItems.reset();
    fCollectErrors = collectErrors;
    fSucceeded = false;
    fFailedPaths.clear();
    fFinder.ResetSetDirectoryAttr(attributes);
    MarkStarted();
    if (CreateThread(false)) return true;
    MarkFinished();
    return false;
}

int CLocalAttrSetter::RunThreadFunc() {
    fSucceeded = fFinder.SetDirectoryAttr(plat::FSRef{fItem.path}, &UserStopRequest2, this,
                                          fCollectErrors ? &CollectFailure : nullptr);
    // Comes last: an owner that sees the flag may read the results at once.
    MarkFinished();
    return 0;
}

void CLocalAttrSetter::CollectFailure(void* setter, const plat::FSRef& item) {
    static_cast<CLocalAttrSetter*>(setter)->fFailedPaths.push_back(item.path);
}
