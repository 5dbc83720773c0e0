// Links of a pane's selected items, put on the pasteboard (copy path) or
// handed back (send link, drags): reads the pane and its server record,
// asks for the expiry of an S3 pane's signed links, and has the S3 client
// sign them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

#include "window/Links.h"

namespace browser {
class NFileBrowser;
}
namespace seams {
class Pasteboard;
}

namespace window {

// "mailto:?body=" with the text percent-escaped as UTF-8 ("&" too, so the body ends nowhere early).
QString MailLinkUrl(const QString& text);

class PaneLinks {
public:
    // The expiry picker: the chosen moment in seconds since 1970, 0 when closed.
    // `withMessage` shows its note (the links go to a URL).
    using ExpiryAsker = std::function<std::int64_t(bool withMessage)>;

    PaneLinks(seams::Pasteboard& pasteboard, ExpiryAsker askExpiry);

    // The links of the pane's selection; nothing without a pane, without a
    // selection or when the expiry was not chosen.
    std::optional<SLinks> LinksOf(browser::NFileBrowser* pane, bool asHttp, bool wantUrl, bool userPass);
    // Copy path: the links' text on the pasteboard; false when there was none to put.
    bool CopyPath(browser::NFileBrowser* pane, bool asHttp, bool userPass);

    // Mail link: a new mail's address text whose body holds the links (web
    // links for an S3 pane, plain ones otherwise); none without links.
    std::optional<QString> MailLink(browser::NFileBrowser* pane, bool userPass);

    // The request for the pane's selection (no expiry asked yet).
    static SLinkRequest RequestFor(browser::NFileBrowser& pane, bool asHttp, bool userPass);

private:
    seams::Pasteboard& fPasteboard;
    ExpiryAsker fAskExpiry;
};

}  // namespace window
