/*
 * Turns an archive type and a set of paths into an argument list, without starting anything. The
 * operations split on the type: the zip side spells out its options here, the tar side mixes fixed
 * options with those ZipFlags gives. tar takes its names from one list file, while per-name zip
 * runs hold that file's path in a slot to be overwritten. Order within a list matters, because
 * some tar options act only on what follows them.
 */
#include "tools/ZipArguments.h"

#include <algorithm>

#include "tools/ZipNames.h"

namespace ziparguments {

namespace {

using zipnames::Operand;

constexpr const char* kTar = "tar";
constexpr const char* kZip = "zip";
constexpr const char* kUnzip = "unzip";
constexpr const char* kZipInfo = "zipinfo";
// Names in tar's list files are taken as names: never as options, never unquoted.
constexpr const char* kVerbatimLists = "--verbatim-files-from";
// The lists the jobs write end each name with a zero byte: a name may hold a line feed.
constexpr const char* kZeroEndedLists = "--null";
constexpr const char* kUnanchored = "--no-anchored";
constexpr const char* kListFileFlag = "-T";
constexpr const char* kZipQuietRecursive = "-qr";
constexpr const char* kZipPassword = "-P";
constexpr const char* kEndOfOptions = "--";

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// The list file's path only holds the place: RunAppendZip writes each name over it. The slot is
// counted on command.argv, as argv has been moved from; {zip, -qr, a.zip} gives slot 3.
SZipCommand ZipPerName(std::vector<std::string> argv, const std::string& listFile, const std::string& folder) {
    SZipCommand command{EZipBody::kAppendZip, std::move(argv), folder, std::nullopt};
    command.nameSlot = command.argv.size();
    command.argv.push_back(listFile);
    return command;
}

}  // namespace

SZipCommand Create(EZipType type, const std::string& listFile, const std::string& folder,
                   const std::string& archive, const ZipParams& params) {
    if (type == kZipZip) {
        // The level is joined to the flags, so "9" gives "-qr9"; without params zip uses its
        // default level.
        std::vector<std::string> argv = {kZip, kZipQuietRecursive + (params.empty() ? std::string() : params[0])};
        if (params.size() >= 2) Append(argv, {kZipPassword, params[1]});
        argv.push_back(Operand(archive));
        return ZipPerName(std::move(argv), listFile, folder);
    }
    std::vector<std::string> argv = {kTar};
    Append(argv, ZipFlags(type).create);
    // The archive follows the create flags directly, so those must end with the option that takes
    // its name. --verbatim-files-from precedes -T because tar applies it only to later lists.
    Append(argv, {Operand(archive), kVerbatimLists, kListFileFlag, listFile});
    return {EZipBody::kAppend, std::move(argv), folder, std::nullopt};
}

SZipCommand Append(EZipType type, const std::string& listFile, const std::string& folder, const std::string& archive) {
    if (type == kZipZip) return ZipPerName({kZip, kZipQuietRecursive, Operand(archive)}, listFile, folder);
    std::vector<std::string> argv = {kTar, "--append", kVerbatimLists, kListFileFlag, listFile,
                                     ZipFlags(type).append, Operand(archive)};
    return {EZipBody::kAppend, std::move(argv), folder, std::nullopt};
}

SZipCommand Delete(EZipType type, const std::string& listFile, const std::string& archive) {
    if (type == kZipZip) {
        SZipCommand command{EZipBody::kDeleteZip, {kZip, "-d", Operand(archive)}, {}, std::nullopt};
        command.nameSlot = command.argv.size();
        command.argv.push_back(listFile);
        return command;
    }
    // No archive is named, as tar gets it on its input; the remove flag stands last because
    // listFile is its value.
    return {EZipBody::kDelete, {kTar, "--delete", kZeroEndedLists, kVerbatimLists, ZipFlags(type).remove, listFile}, {}, std::nullopt};
}

SZipCommand Extract(EZipType type, const std::optional<std::string>& listFile, const std::string& archive,
                    const std::string& folder) {
    if (type == kZipZip) {
        if (!listFile) return {EZipBody::kUnpackAll, {kUnzip, "-o", Operand(archive), "-d", folder}, {}, std::nullopt};
        // Slot 3 is the list file's index after unzip, -o and the archive; an argument put before
        // it must move the slot too.
        return {EZipBody::kUnpackZip, {kUnzip, "-o", Operand(archive), *listFile, "-d", folder}, {}, 3};
    }
    std::vector<std::string> argv = {kTar};
    Append(argv, ZipFlags(type).extract);
    argv.push_back(folder);
    if (listFile) Append(argv, {kZeroEndedLists, kVerbatimLists, kListFileFlag, *listFile});
    return {EZipBody::kUnpack, std::move(argv), {}, std::nullopt};
}

void Unanchored(SZipCommand& command) {
    // Before the list file's options, or before the listing's folder.
    auto at = std::find(command.argv.begin(), command.argv.end(), kZeroEndedLists);
    // Without list options it goes before the last argument, and before a "--", after which tar
    // would read it as a member's name: "a.tar -- -x" becomes "a.tar --no-anchored -- -x". The
    // command must have a list or a folder, else the last argument belongs to the flag before it.
    if (at == command.argv.end() && command.argv.size() > 1) {
        at = command.argv.end() - 1;
        if (at != command.argv.begin() && *(at - 1) == kEndOfOptions) --at;
    }
    command.argv.insert(at, kUnanchored);
}

SZipCommand List(EZipType type, const std::string& archive, const std::optional<std::string>& folder) {
    if (type == kZipZip) {
        std::vector<std::string> argv = {kZipInfo, "-s", Operand(archive)};
        if (folder) {
            std::string level = *folder;
            if (level.empty() || level.back() != '/') level += '/';
            argv.push_back(zipnames::ExactPattern(level) + "*");
        }
        return {EZipBody::kListing, std::move(argv), {}, std::nullopt};
    }
    std::vector<std::string> argv = {kTar};
    Append(argv, ZipFlags(type).list);
    argv.push_back(Operand(archive));
    if (folder) {
        if (folder->starts_with('-')) argv.push_back(kEndOfOptions);
        argv.push_back(*folder);
    }
    return {EZipBody::kListing, std::move(argv), {}, std::nullopt};
}

SZipCommand ReadMember(EZipType type, const std::string& archive, const std::string& member, bool unanchored) {
    if (type == kZipZip) return {EZipBody::kNothing, {kUnzip, "-p", Operand(archive), zipnames::ExactPattern(member)}, {}, std::nullopt};
    std::vector<std::string> argv = {kTar};
    // Reading from a file, tar finds a gzip or bzip2 layer itself; the kinds that name one say so.
    if (type == kZipTgz) argv.push_back("-z");
    if (type == kZipTbz) argv.push_back("--bzip2");
    // tar's input carries the member's name here, so the archive has to be opened by path with -f.
    Append(argv, {"-x", "-O", "-f", Operand(archive)});
    if (unanchored) argv.push_back(kUnanchored);
    Append(argv, {kZeroEndedLists, kVerbatimLists, kListFileFlag, "-"});
    return {EZipBody::kNothing, std::move(argv), {}, std::nullopt};
}

std::vector<std::string> ZipTotals(const std::string& archive) { return {kZipInfo, "-t", Operand(archive)}; }

}  // namespace ziparguments
