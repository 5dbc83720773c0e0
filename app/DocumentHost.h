// The window layer as the application delegate sees it: it opens untitled
// documents with their windows and lists them front to back.
#pragma once

#include <vector>

class NDocument;

class DocumentHost {
public:
    virtual ~DocumentHost() = default;
    // A new untitled document shown in its own window; null when none can be made.
    virtual NDocument* OpenDocument() = 0;
    virtual std::vector<NDocument*> Documents() const = 0;
    // Closes every document window (the documents go with them).
    virtual void CloseAll() = 0;
};
