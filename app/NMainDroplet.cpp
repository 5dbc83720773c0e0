// The droplet commands of the application delegate: each opens a connection
// window on the droplet's server, and an upload hands the dropped files to
// the queue for the droplet's folder.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

#include "app/DocumentHost.h"
#include "app/EventRecord.h"
#include "app/NMain.h"
#include "app/ShellStores.h"
#include "app/URLEvent.h"
#include "core/CString.h"
#include "core/DropletName.h"
#include "core/PathUtil.h"
#include "core/URL.h"
#include "seams/DocumentPane.h"
#include "services/NAppHelp.h"
#include "services/NPrefs.h"

namespace {

constexpr const char* kAnonymousUser = "anonymous";
// The log lines of the failed commands.
constexpr const char* kNotInAddressBook = "Server not found in Address Book";
constexpr const char* kNoAddressBookSession = "There is no such an addressbook session";
constexpr const char* kNoSession = "There is no such a session";
constexpr const char* kNotInBookmarks = "Server not found in the Bookmarks";
constexpr const char* kNoDownloadWindow = "No window could be opened for the droplet's download";

// Bytes that FromUTF8 rejects give an empty string, so callers need no failure path of their own.
plat::UString UStringOf(const std::string& text) { return plat::UString::FromUTF8(text).value_or(plat::UString()); }

// An entry of an argument list, "" for an absent value.
std::optional<std::string> Given(const std::string& entry) {
    // Callers can tell a value that was left out (nullopt) from one that is there.
    if (entry == dropletcmd::kNoValue) return std::nullopt;
    return entry;
}

}  // namespace

// The line is printed through %s, so a percent sign in a URL or path comes out as it stands.
void NMain::DropletLog(const std::string& line) { std::fprintf(stderr, "Ostrel: %s\n", line.c_str()); }

void NMain::DropletHandler(const dropletcmd::Arguments* arguments) {
    if (!arguments || !arguments->elements) return;
    const std::vector<std::string>& elements = *arguments->elements;
    // The number also says which optional is dereferenced unchecked below: index for 0, host for
    // 1, bookmark for 2. This relies on AnalizeRecivedCommand returning a number only when its
    // field is set. In case 3 the elements are the whole argument list, not just files.
    switch (dropletcmd::AnalizeRecivedCommand(arguments)) {
        case 0:
            if (!ReadSrvInfoAndUpload(*arguments->index, arguments->folder, elements, true, true))
                DropletLog(kNotInAddressBook);
            break;
        case 1: DecomposeURLAndUpload(*arguments->host, arguments->folder, true); break;
        case 2:
            if (!ReadSrvInfoAndUpload(*arguments->bookmark, arguments->folder, elements, false, true))
                DropletLog(kNoAddressBookSession);
            break;
        case 3:
            if (!DecomposeArgsAndUpload(elements)) DropletLog(kNoAddressBookSession);
            break;
        default: break;
    }
}

void NMain::DropletBrowseHandler(const dropletcmd::Arguments* arguments) {
    if (!arguments) return;
    // Only "folder" is read here; "Folder" is the upload's.
    const std::optional<std::string>& folder = arguments->showFolder;
    // The upload helpers are used again with upload false and no files, so they only show the
    // folder. A 3 falls to the default here and does nothing.
    switch (dropletcmd::AnalizeRecivedCommand(arguments)) {
        case 0:
            if (!ReadSrvInfoAndUpload(*arguments->index, folder, {}, true, false)) DropletLog(kNotInBookmarks);
            break;
        case 1: DecomposeURLAndUpload(*arguments->host, folder, false); break;
        case 2:
            if (!ReadSrvInfoAndUpload(*arguments->bookmark, folder, {}, false, false)) DropletLog(kNoSession);
            break;
        default: break;
    }
}

// Loads the record, puts the given folder over the stored one, then either shows that folder or
// opens a new window and queues the files. A failed upload window leaves a timer that calls this
// method again with the same arguments.
bool NMain::ReadSrvInfoAndUpload(const std::string& name, const std::optional<std::string>& folder,
                                 const std::vector<std::string>& files, bool index, bool upload) {
    if (name.empty()) return false;
    CServerInfo record;
    if (index) {
        // The key is checked before LoadDroplet sees it.
        const std::string key = droplet::IndexKey(name);
        // A name whose check fails was damaged or made up: it never picks some other droplet's server.
        if (!droplet::CheckIndexName(key)) {
            DropletLog("the droplet's index name " + key + " is damaged; the droplet was refused");
            return false;
        }
        if (!NAppHelp::LoadDroplet(UStringOf(key), &record)) return false;
    } else if (!fStores || !fStores->LoadServer(&record, name)) {
        return false;
    }
    // Without a folder the record keeps its stored one.
    if (folder) record.remote = CString(UStringOf(*folder));
    const std::string remote = record.remote.ToUTF8();

    if (!upload) {
        gDropletNow = false;
        record.name = CString(UStringOf(record.addr.str()));
        // The last argument, createNew, is false for browsing and true for an upload.
        return MakeConnection(&record, remote, true, false) != nullptr;
    }
    // The flag is up only while MakeConnection runs. It goes down before the result is tested, so
    // a failed attempt cannot leave it set for later windows.
    gDropletNow = true;
    DocumentPane* pane = MakeConnection(&record, remote, true, true);
    gDropletNow = false;
    if (pane) {
        UploadForWidget(record, files);
        return true;
    }
    // No window now: the same upload again a moment later, until one opens.
    const seams::Scheduler::TimerId retry = fNextDropletRetry++;
    // The lambda copies its arguments because the caller's references may be gone when the timer
    // fires. It needs its map key before after() has returned a timer id, hence the separate
    // counter.
    fDropletRetries[retry] = fServices.scheduler.after(kDropletRetryDelay, [this, retry, name, folder, files, index] {
        // This timer has fired, so its entry goes first; another failure then adds a new one under
        // the next number. The record is loaded afresh on each try.
        fDropletRetries.erase(retry);
        if (!ReadSrvInfoAndUpload(name, folder, files, index, true))
            DropletLog(index ? kNotInAddressBook : kNoAddressBookSession);
    });
    return false;
}

// False means only an empty URL. One that is no server URL was already logged here, so it counts
// as handled.
bool NMain::DecomposeURLAndUpload(const std::string& url, const std::optional<std::string>& folder, bool upload) {
    if (url.empty()) return false;
    if (!IsServerURL(url)) {
        DropletLog(NotAServerURLText(url));
        return true;
    }
    PendingURL pending = RecordForURL(url);
    std::string path = pending.isFolder ? pending.path : pending.itemPath;
    // The URL's own path wins: with the folder "/pub", a path of "/" becomes "/pub", while "/www"
    // stays.
    if ((path.empty() || path == "/") && folder) path = *folder;
    pending.record.remote = CString(UStringOf(path));
    gDropletNow = upload;
    MakeConnection(&pending.record, path, true, false);
    gDropletNow = false;
    return true;
}

bool NMain::DecomposeArgsAndUpload(const std::vector<std::string>& list) {
    // Entries 0 to 4 are read by position below. Exactly five entries are valid and mean no files.
    if (list.size() < 5) return false;
    XString host, user, password, path, port;
    bool secure = false;
    DecomposeURL(list[1].c_str(), &host, secure, &user, &password, &path, &port);
    // A user in the URL wins. Otherwise an empty entry means the anonymous user, and kNoValue
    // leaves the user unset.
    if (user.IsEmpty()) {
        if (list[2].empty()) user = kAnonymousUser;
        else if (const auto given = Given(list[2])) user = given->c_str();
    }
    if (password.IsEmpty()) {
        // The made-up password is built from the user, so the user must be settled first.
        if (list[3].empty()) password = (std::string(user.c_str()) + "@" + user.c_str() + ".com").c_str();
        else if (const auto given = Given(list[3])) password = given->c_str();
    }
    std::string folder = path.str();
    if (folder.empty() && !list[4].empty()) folder = Given(list[4]).value_or("");

    const std::string& word = list[0];
    CServerInfo record;
    record.name = CString(UStringOf(host.str()));
    record.addr = host;
    record.user = user;
    record.pass = password;
    // The protocol word is applied after the defaults, so it has the last say on passive and
    // protocol.
    ApplyEventRecordDefaults(record);
    // The test is case-sensitive: "SFTP" ends in a capital P and leaves passive off.
    record.passive = !word.empty() && word.back() == 'p';
    record.protocol = word == "SFTP" ? kProtocolSFTP : word == "SSL" ? kProtocolFTPS : kProtocolFTP;
    if (!folder.empty()) record.remote = CString(UStringOf(folder));

    gDropletNow = true;
    DocumentPane* pane = MakeConnection(&record, folder, true, true);
    gDropletNow = false;
    if (!pane) return true;
    UploadForWidget(record, std::vector<std::string>(list.begin() + 5, list.end()));
    return true;
}

void NMain::DownloadHandler(const dropletcmd::Arguments* arguments) {
    if (!arguments || !arguments->elements) return;
    switch (dropletcmd::AnalizeRecivedCommand(arguments)) {
        case 1: DecomposeURLAndDownload(*arguments->host, arguments->folder, *arguments->elements); break;
        case 2:
            if (!ReadSrvInfoAndDownload(*arguments->bookmark, arguments->folder, *arguments->elements))
                DropletLog(kNoAddressBookSession);
            break;
        default: break;
    }
}

bool NMain::ReadSrvInfoAndDownload(const std::string& name, const std::optional<std::string>& folder,
                                   const std::vector<std::string>& items) {
    CServerInfo record;
    if (name.empty() || !fStores || !fStores->LoadServer(&record, name)) return false;
    return DownloadItems(record, folder, items);
}

bool NMain::DecomposeURLAndDownload(const std::string& url, const std::optional<std::string>& folder,
                                    const std::vector<std::string>& items) {
    if (url.empty()) return false;
    if (!IsServerURL(url)) {
        DropletLog(NotAServerURLText(url));
        return false;
    }
    // The URL's path is not used: the items name what is fetched.
    CServerInfo record = RecordForURL(url).record;
    // With no server folder, DownloadItemsInto resolves relative items from the root.
    record.remote = CString(plat::UString());
    return DownloadItems(record, folder, items);
}

bool NMain::DownloadItems(CServerInfo record, const std::optional<std::string>& folder,
                          const std::vector<std::string>& items) {
    // The preferences' folder stands in only when none was given; a given but empty one ends in
    // false.
    const std::string local = folder ? *folder : gPrefs ? gPrefs->DefDownPath().ToUTF8() : std::string();
    if (local.empty()) return false;
    // DownloadItemsInto uses these two fields for each item's folder and name, so the window's
    // record starts with both empty.
    record.proxy = "";
    record.acc = "";
    // Whether the folder is there is asked on a worker: it may lie on a mount that hangs.
    LookInOrder([this, record, local, items]() -> std::function<void()> {
        std::error_code error;
        // With the error code, a failed look counts as no folder instead of throwing.
        const bool there = std::filesystem::is_directory(local, error);
        return [this, record, local, items, there] {
            if (!there) {
                DropletLog("not downloaded: " + local + " is no folder to download into");
                return;
            }
            if (!DownloadItemsInto(record, local, items)) DropletLog(kNoDownloadWindow);
        };
    });
    // True means the look was asked for; later failures are only logged.
    return true;
}

bool NMain::DownloadItemsInto(CServerInfo record, const std::string& local, const std::vector<std::string>& items) {
    const std::string remote = record.remote.ToUTF8();
    gDropletNow = true;
    DocumentPane* pane = MakeConnection(&record, remote, true, true);
    gDropletNow = false;
    if (!pane) return false;
    for (const std::string& item : items) {
        if (item.empty()) continue;
        // A relative item lies in the server's folder.
        const std::string path = item.front() == '/' ? item : (remote.empty() ? "/" : remote + "/") + item;
        const plat::UString full = UStringOf(path);
        // A fresh copy for each item keeps one item's path out of the next and leaves the window's
        // record alone.
        CServerInfo download = record;
        // DownloadFileURL gets the item split in two: its parent folder in proxy, its last
        // component in acc.
        download.proxy = pathutil::SuperRemotePathComponent(full, kSrvTypeUnix).ToUTF8().c_str();
        download.acc = pathutil::LastRemotePathComponent(full, kSrvTypeUnix).ToUTF8().c_str();
        download.local = plat::FSSpec{1, local};
        download.localset = true;
        DownloadFileURL(download);
    }
    return true;
}
