/*
 * Splits a stored proxy method into a pop-up item and a log-in box and joins them again, so 5
 * shows as 4 with the box on and is stored as 5.
 */
#include "services/ui/logic/ProxyChoice.h"

namespace {

// Indexes of the items for methods 3 and 8.
constexpr int kLoginItemFirst = 2;
constexpr int kLoginItemSecond = 5;

}  // namespace

ProxyShown ShowProxyMethod(int storedMethod) {
    switch (storedMethod) {
        // Method 0 shows as 1, so writing it back stores 1.
        case 0: return {1, false};
        case 2: return {1, true};
        case 5: return {4, true};
        case 7: return {6, true};
        default: return {storedMethod, false};
    }
}

int StoredProxyMethod(int popupMethod, bool loginBox) {
    if (!loginBox) return popupMethod;
    switch (popupMethod) {
        case 1: return 2;
        case 4: return 5;
        case 6: return 7;
        default: return popupMethod;
    }
}

// Both indexes are positions in kProxyPopupMethods and must follow any reordering there.
bool PopupIndexNeedsLogin(int index) { return index == kLoginItemFirst || index == kLoginItemSecond; }

int PopupIndexOfMethod(int method) {
    for (int i = 0; i < int(kProxyPopupMethods.size()); ++i)
        if (kProxyPopupMethods[i] == method) return i;
    return 0;
}
