// The window that asked a remote pane for folder sizes or a permission or
// owner change, and waits to be told the result.
#pragma once

#include <QString>

class InfoRequester {
public:
    virtual ~InfoRequester() = default;
    // One folder's size text ("-" for a failure).
    virtual void SizeReady(const QString& text) = 0;
    // The last size asked for has come.
    virtual void SizeFinished() = 0;
    virtual void PermReady(bool succeeded, bool stopped) = 0;
    // The remote folder that holds the items the requester shows.
    virtual QString RSuperPath() const = 0;
};
