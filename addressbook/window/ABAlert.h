// An alert of the address book in ready words: a removal to confirm, or the
// stored password shown to its owner.
#pragma once

#include <QString>

struct SRemoveAlert {
    QString message;
    QString informative;
    QString removeButton;
    QString cancelButton;
};
