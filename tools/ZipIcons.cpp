/*
 * Gives the name text of an archive icon; kNone yields null, so callers must check.
 */
#include "tools/ZipOwner.h"

const char* ZipIconName(EZipIcon icon) {
    switch (icon) {
        case EZipIcon::kPack: return "Zpack";
        case EZipIcon::kUnpack: return "Zunpack";
        case EZipIcon::kList: return "Zlist";
        case EZipIcon::kNone: break;
    }
    return nullptr;
}
