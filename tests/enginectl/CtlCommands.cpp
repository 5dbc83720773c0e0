#include "enginectl/CtlCommands.h"

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string_view>

#include "core/CmdParam.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "enginectl/CtlFxp.h"
#include "enginectl/CtlGet.h"
#include "enginectl/CtlListStream.h"
#include "enginectl/CtlListing.h"
#include "enginectl/CtlPut.h"
#include "enginectl/CtlSegGet.h"
#include "enginectl/CtlSession.h"
#include "enginectl/CtlSync.h"
#include "protocols/s3/CAmazonS3.h"

namespace enginectl {
namespace {

// Reply texts end their lines in CR; the terminal wants LF.
std::string WithLineFeeds(std::string_view text) {
    std::string out;
    for (const char c : text) out += c == '\r' ? '\n' : c;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// DoCommand takes a one-string parameter as a const char* behind a void*.
void* StringParam(const std::string& text) { return const_cast<char*>(text.c_str()); }

int PrintCurrentFolder(CEngineSession& session) {
    const int status = session.Run(cmdPwd, nullptr);
    if (status == kExitSuccess) std::cout << session.Result().resultText.str() << "\n";
    return status;
}

int Login(SCommandContext&, const std::vector<std::string>&) {
    // The session has connected and logged in before any command runs.
    return kExitSuccess;
}

int Pwd(SCommandContext& context, const std::vector<std::string>&) {
    return PrintCurrentFolder(*context.session);
}

int Cd(SCommandContext& context, const std::vector<std::string>& args) {
    const int status = context.session->Run(cmdCwd, StringParam(args[0]));
    return status == kExitSuccess ? PrintCurrentFolder(*context.session) : status;
}

int Raw(SCommandContext& context, const std::vector<std::string>& args) {
    const int status = context.session->Run(cmdRawCommand, StringParam(args[0]));
    const CReply& reply = context.session->Result().reply;
    // The reply is shown also when it refused the command: it says why.
    if (reply.Code() != 0) std::cout << reply.Code() << " " << WithLineFeeds(reply.Message()) << "\n";
    return status;
}

// ---- Listings and downloads

// A long listing's entries are left to the end of the process, whose memory the system takes back
// at once: freeing a million entries one by one took a tenth of a second after the output.
void KeepUntilExit(std::shared_ptr<const CommandResult> result) {
    static auto* const kept = new std::vector<std::shared_ptr<const CommandResult>>();
    kept->push_back(std::move(result));
}

int List(SCommandContext& context, const std::vector<std::string>& args) {
    CEngineSession& session = *context.session;
    if (!args.empty())
        if (const int status = session.Run(cmdCwd, StringParam(args[0]))) return status;
    // The lines are made while the listing arrives; the tap lives as long as the client may call it.
    auto stream = std::make_shared<CListingStream>();
    session.Client().fListingTap = [stream](const CFileInfoList& list) { stream->Take(list); };
    const int status = session.Run(cmdList, StringParam(""));
    // A command that did not end may still read; its tap stays.
    if (session.Client().CommandFinished()) session.Client().fListingTap = nullptr;
    stream->Finish(session.Result().listing, status == kExitSuccess ? &std::cout : nullptr);
    KeepUntilExit(session.SharedResult());
    return status;
}

int ParseListing(SCommandContext&, const std::vector<std::string>& args) {
    CFileInfoList entries;
    // Printed as they are parsed, so the output of a long file starts at once and memory stays small.
    CEntryPrinter printer(std::cout);
    const int status = ParseListingFile(args[0], &entries, [&printer](CFileInfoList& parsed) { printer.Print(parsed, &parsed); });
    printer.Flush();
    if (status == FtpNoErr) return kExitSuccess;
    CString text;
    // Never false for a key that is not null.
    (void)text.GetFromRes(ErrorKey(status));
    std::cerr << "enginectl: error " << status << " " << ErrorKey(status) << ": " << text.ToUTF8() << " ("
              << args[0] << ")\n";
    return status;
}

int Get(SCommandContext& context, const std::vector<std::string>& args) {
    const std::vector<std::string> remote(args.begin(), args.end() - 1);
    return GetItems(*context.session, remote, args.back());
}

bool CheckSegmentedGet(const std::vector<std::string>& args, std::string* error) {
    SSegGetArguments parsed;
    return ParseSegGetArguments(args, &parsed, error);
}

int SegmentedGet(SCommandContext& context, const std::vector<std::string>& args) {
    SSegGetArguments parsed;
    std::string error;
    if (!ParseSegGetArguments(args, &parsed, &error)) {
        std::cerr << "enginectl: segget: " << error << "\n";
        return kExitUsage;
    }
    return SegGet(*context.session, parsed);
}

// ---- Site-to-site copies

int Fxp(SCommandContext& context, const std::vector<std::string>& args) {
    return CopySiteToSite(context.options, args);
}

// ---- Uploads

int Put(SCommandContext& context, const std::vector<std::string>& args) {
    const bool move = args.front() == "--move";
    const std::vector<std::string> local(args.begin() + (move ? 1 : 0), args.end() - 1);
    if (local.empty()) {
        std::cerr << "enginectl: put: no local item to send\n" << UsageText();
        return kExitUsage;
    }
    return PutItems(*context.session, local, args.back(), move);
}

// ---- Remote file operations

int Mkdir(SCommandContext& context, const std::vector<std::string>& args) {
    return context.session->Run(cmdMkd, StringParam(args[0]));
}

// A remote entry for a command's list; folders as the current listing shows
// them (a name ending in "/" is a folder too).
FileInfoClass* RemoteEntry(const std::string& name, const CFileInfoList& listing) {
    std::string bare = name;
    bool folder = bare.size() > 1 && bare.back() == '/';
    if (folder) bare.pop_back();
    const FileInfoClass* listed = listing.FileExist(bare.c_str());
    const std::uint32_t attributes =
        listed ? listed->attributes : (folder ? static_cast<std::uint32_t>(kFileAttrFolder) : 0u);
    return new FileInfoClass(bare.c_str(), 0, attributes, static_cast<const FTIME_T*>(nullptr), nullptr,
                             nullptr, listed ? listed->permissions.c_str() : nullptr);
}

int Rm(SCommandContext& context, const std::vector<std::string>& args) {
    CEngineSession& session = *context.session;
    const int listed = session.Run(cmdList, StringParam(""));
    if (listed != kExitSuccess) return listed;
    CFileInfoList items;
    for (const std::string& name : args) items.Add(RemoteEntry(name, session.Result().listing));
    return session.Run(cmdRemoveFiles, &items);
}

int Rename(SCommandContext& context, const std::vector<std::string>& args) {
    CEngineSession& session = *context.session;
    const int listed = session.Run(cmdList, StringParam(""));
    if (listed != kExitSuccess) return listed;
    // The old and the new name, then the folder's entries for the question
    // about a name that is taken.
    CFileInfoList items;
    items.Add(RemoteEntry(args[0], session.Result().listing));
    items.Add(RemoteEntry(args[1], CFileInfoList()));
    FileInfoClass* entry = nullptr;
    CFileInfoList listing(session.Result().listing);
    for (int i = 0; listing.AreMoreFiles(i);)
        if (listing.Get(entry, i) && entry->name != "..")
            items.Add(new FileInfoClass(*entry));
    return session.Run(cmdRename, &items);
}

int Chmod(SCommandContext& context, const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        CCmdParam texts(args[i].c_str(), args[0].c_str(), "N");
        const int status = context.session->Run(cmdChangePerm, &texts);
        if (status != kExitSuccess) return status;
    }
    return kExitSuccess;
}

int Sync(SCommandContext& context, const std::vector<std::string>& args) {
    return SyncFolders(*context.session, args);
}

int Size(SCommandContext& context, const std::vector<std::string>& args) {
    const int status = context.session->Run(cmdFileSize, StringParam(args[0]));
    if (status == kExitSuccess) std::cout << context.session->Result().resultText.str() << "\n";
    return status;
}

int Link(SCommandContext& context, const std::vector<std::string>& args) {
    auto* s3 = dynamic_cast<CAmazonS3*>(&context.session->Client());
    if (!s3) {
        std::cerr << "enginectl: link: signed links are made for S3 URLs only\n";
        return kExitUsage;
    }
    char* end = nullptr;
    const long long seconds = std::strtoll(args[1].c_str(), &end, 10);
    if (args[1].empty() || *end != '\0' || seconds < 0) {
        std::cerr << "enginectl: link: SECONDS must be a whole number of 0 or more\n";
        return kExitUsage;
    }
    const std::string link = s3->QueryString(args[0].c_str(), static_cast<std::int64_t>(std::time(nullptr)) + seconds);
    if (link.empty()) {
        std::cerr << "enginectl: link: no link for " << args[0] << "\n";
        return FtpReplyErr;
    }
    std::cout << link << "\n";
    return kExitSuccess;
}

// Later commands fill their entries here as their engine parts arrive.
const SCommandSpec kCommands[] = {
    {"login", 0, 0, true, &Login},
    {"pwd", 0, 0, true, &Pwd},
    {"cd", 1, 1, true, &Cd},
    {"list", 0, 1, true, &List},
    {"get", 2, kAnyArgumentCount, true, &Get},
    {"segget", 2, 6, true, &SegmentedGet, &CheckSegmentedGet},
    {"put", 2, kAnyArgumentCount, true, &Put},
    {"mkdir", 1, 1, true, &Mkdir},
    {"rm", 1, kAnyArgumentCount, true, &Rm},
    {"rename", 2, 2, true, &Rename},
    {"chmod", 2, kAnyArgumentCount, true, &Chmod},
    {"size", 1, 1, true, &Size},
    {"raw", 1, 1, true, &Raw},
    {"sync", 2, kAnyArgumentCount, true, &Sync},
    {"link", 2, 2, true, &Link},
    {"parse-listing", 1, 1, false, &ParseListing},
    // Opens both servers itself: SRCURL DSTURL REMOTE... DESTDIR.
    {"fxp", 4, kAnyArgumentCount, false, &Fxp},
};

}  // namespace

const SCommandSpec* FindCommand(const std::string& name) {
    for (const SCommandSpec& spec : kCommands)
        if (name == spec.name) return &spec;
    return nullptr;
}

}  // namespace enginectl
