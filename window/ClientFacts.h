// What a pane's engine left at the end of its last command, read on the main
// thread from the command result: the window's readers never read the live
// client's fields, which a running command may be changing.
#pragma once

#include "core/XString.h"

namespace browser {
class NFileBrowser;
}

namespace window {

struct SClientFacts {
    ESrvTypes pathType = kSrvTypeUnix;  // a pane without an engine reads its paths as Unix ones
    XString password;
    XString account;
};

SClientFacts ClientFactsOf(const browser::NFileBrowser& pane);

}  // namespace window
