// How the proxy sheet shows a stored proxy method and reads it back.
//
// Methods 2, 5 and 7 are methods 1, 4 and 6 with a log-in to the proxy
// first: the pop-up shows the base method and the log-in box stands for the
// rest. Methods 3 and 8 always send the proxy's user and password, so
// choosing them turns the log-in box on.
#pragma once

#include <array>

struct ProxyShown {
    int popupMethod;  // the tag of the pop-up item to select
    bool loginBox;
    bool operator==(const ProxyShown&) const = default;
};

// The pop-up's items, top to bottom, by method number (255: automatic).
inline constexpr std::array<int, 6> kProxyPopupMethods = {1, 4, 3, 6, 255, 8};

ProxyShown ShowProxyMethod(int storedMethod);
// The method stored for the chosen pop-up item and the box.
int StoredProxyMethod(int popupMethod, bool loginBox);
// Choosing the item at this index of the pop-up turns the log-in box on.
bool PopupIndexNeedsLogin(int index);
// The index of the item that shows a method; 0 for an unknown one.
int PopupIndexOfMethod(int method);
