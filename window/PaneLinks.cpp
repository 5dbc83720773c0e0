/*
 * Turns a pane's selected rows into link text and delivers it to the pasteboard or as a mailto
 * address. CopyPath and MailLink both go through LinksOf, which takes a snapshot of the pane as an
 * SLinkRequest, asks for an expiry when WantsExpiry calls for one, and gives MakeLinks a callback
 * that signs paths with the S3 client. That client is read only while its pane is idle, so a busy
 * S3 pane yields no links. An empty optional, or false, tells the caller that nothing was
 * delivered.
 */
#include "window/PaneLinks.h"

#include <QUrl>

#include "browser/NFileBrowser.h"
#include "core/ServerInfo.h"
#include "protocols/s3/CAmazonS3.h"
#include "seams/Pasteboard.h"
#include "window/PaneLocation.h"

namespace window {

namespace {

// The S3 client's endpoint and keys change while it connects, on its worker: they are read only
// while the pane's engine runs no command (commands start on this thread alone).
const CAmazonS3* IdleS3(const browser::NFileBrowser& pane) {
    // The cast gives null for another kind of client and for a pane without one; testing it first
    // on the next line keeps pane.Ftp() from being dereferenced when it is empty.
    const auto* s3 = dynamic_cast<const CAmazonS3*>(pane.Ftp().get());
    if (!s3 || pane.AsyncCommand() != 0 || !pane.Ftp()->CommandFinished()) return nullptr;
    return s3;
}

bool BusyS3(const browser::NFileBrowser& pane) {
    // A pane of another protocol is not busy in this sense: its links are made even while it runs
    // a command.
    return dynamic_cast<const CAmazonS3*>(pane.Ftp().get()) && !IdleS3(pane);
}

}  // namespace

PaneLinks::PaneLinks(seams::Pasteboard& pasteboard, ExpiryAsker askExpiry)
    : fPasteboard(pasteboard), fAskExpiry(std::move(askExpiry)) {}

SLinkRequest PaneLinks::RequestFor(browser::NFileBrowser& pane, bool asHttp, bool userPass) {
    SLinkRequest request;
    request.asHttp = asHttp;
    request.userPass = userPass;
    request.remote = pane.Type() == browser::kPaneRemote;
    if (request.remote) {
        const CServerInfo& record = pane.ConnectInfo();
        request.protocol = record.protocol;
        request.address = record.addr.str();
        request.user = record.user.str();
        request.password = record.pass.str();
        request.webAddress = record.HttpUrl.str();
        const std::string converted = pane.RealFileName(pane.RemotePath());
        // An empty conversion falls back to the path as UTF-8, so the request keeps its folder.
        request.remoteFolder = converted.empty() ? pane.RemotePath().toStdString() : converted;
        if (const CAmazonS3* s3 = IdleS3(pane)) request.s3Base = s3::EndpointBase(s3->Endpoint());
    }
    for (const browser::NFileBrowserRow* row : pane.SelectedRows()) {
        SLinkItem item;
        const FileInfoClass* entry = row->ItemID();
        item.hasEntry = entry != nullptr;
        if (entry) {
            item.name = entry->name.str();
            item.attributes = entry->attributes;
            item.relativePath = pane.RealFileName(row->RelativePath());
            if (item.relativePath.empty()) item.relativePath = row->RelativePath().toStdString();
            if (entry->spec) item.localPath = entry->spec->path;
            item.displayName = entry->displayName.ToUTF8();
            item.permissions = entry->permissions.str();
        }
        // A row without an entry is still added, with hasEntry false, so an empty list in LinksOf
        // means that no row was selected.
        request.items.push_back(item);
    }
    return request;
}

std::optional<SLinks> PaneLinks::LinksOf(browser::NFileBrowser* pane, bool asHttp, bool wantUrl, bool userPass) {
    // A busy S3 pane's links wait for its command: none now.
    if (!pane || BusyS3(*pane)) return std::nullopt;
    const SLinkRequest request = RequestFor(*pane, asHttp, userPass);
    if (request.items.empty()) return std::nullopt;
    std::int64_t expiry = 0;
    // Asked only after the selection check, so the picker does not open for nothing. A closed
    // picker and a missing asker both give 0 and end here.
    if (WantsExpiry(request)) {
        expiry = fAskExpiry ? fAskExpiry(wantUrl) : 0;
        if (expiry == 0) return std::nullopt;
    }
    const CAmazonS3* s3 = IdleS3(*pane);
    // Holds a raw pointer to the pane's client, so it is for use within this call only. Without an
    // idle S3 client it returns an empty string.
    const LinkSigner sign = [s3, expiry](const std::string& path) {
        return s3 ? s3->QueryString(path.c_str(), expiry) : std::string();
    };
    return MakeLinks(request, expiry, sign);
}

QString MailLinkUrl(const QString& text) {
    // Percent-encoding leaves pure ASCII, so fromLatin1 loses nothing: "a b&c" becomes
    // "a%20b%26c".
    return QStringLiteral("mailto:?body=") + QString::fromLatin1(QUrl::toPercentEncoding(text));
}

std::optional<QString> PaneLinks::MailLink(browser::NFileBrowser* pane, bool userPass) {
    if (!pane) return std::nullopt;
    // Where links are signed the mail carries web links; elsewhere the servers' own.
    const bool web = LocationOf(*pane).signsLinks;
    const std::optional<SLinks> links = LinksOf(pane, web, true, userPass);
    if (!links || links->text.empty()) return std::nullopt;
    return MailLinkUrl(QString::fromStdString(links->text));
}

bool PaneLinks::CopyPath(browser::NFileBrowser* pane, bool asHttp, bool userPass) {
    const std::optional<SLinks> links = LinksOf(pane, asHttp, false, userPass);
    if (!links || links->text.empty()) return false;
    // Cleared only once there is text to put, so a failed copy leaves the pasteboard as it was.
    fPasteboard.clear();
    fPasteboard.setText(QString::fromStdString(links->text));
    return true;
}

}  // namespace window
