/*
 * Turns a droplet command's arguments into an event and back. MakeEvent writes a key only for a
 * value that is present and ReadArguments keeps missing keys as empty optionals, so presence
 * survives the trip. AnalizeRecivedCommand then chooses the case from presence alone.
 */
#include "app/DropletCommands.h"

#include <cstdio>

namespace dropletcmd {

namespace {

std::optional<std::string> Text(const appevent::Event& event, std::uint32_t key) {
    return event.TextParam(key, kMaxTextBytes);
}

void Put(appevent::Event& event, std::uint32_t key, const std::optional<std::string>& text) {
    if (text) event.params[key] = appevent::Desc::Text(*text);
}

}  // namespace

std::optional<Arguments> ReadArguments(const appevent::Event& event) {
    if (event.params.empty()) return std::nullopt;
    Arguments arguments;
    if (const appevent::Desc* list = event.Param(kElementsKey); list && list->IsList()) {
        std::vector<std::string> items;
        // Items that do not read as text within kMaxTextBytes are skipped, so the list can be
        // present and yet empty, which differs from no list at all.
        for (const appevent::Desc& item : list->items)
            if (auto text = item.AsText(kMaxTextBytes)) items.push_back(*text);
        arguments.elements = std::move(items);
    }
    arguments.folder = Text(event, kFolderKey);
    arguments.showFolder = Text(event, kShowFolderKey);
    arguments.index = Text(event, kIndexKey);
    arguments.host = Text(event, kHostKey);
    arguments.bookmark = Text(event, kBookmarkKey);
    return arguments;
}

appevent::Event MakeEvent(std::uint32_t id, const Arguments& arguments) {
    appevent::Event event;
    event.eventClass = kClass;
    event.eventId = id;
    if (arguments.elements) {
        std::vector<appevent::Desc> items;
        for (const std::string& item : *arguments.elements) items.push_back(appevent::Desc::Text(item));
        event.params[kElementsKey] = appevent::Desc::List(std::move(items));
    }
    Put(event, kFolderKey, arguments.folder);
    Put(event, kShowFolderKey, arguments.showFolder);
    Put(event, kIndexKey, arguments.index);
    Put(event, kHostKey, arguments.host);
    Put(event, kBookmarkKey, arguments.bookmark);
    return event;
}

// Looks at which keys are there, not at their text. Index with bookmark gives 0, but index alone
// gives 3, as do host with bookmark and a lone folder.
int AnalizeRecivedCommand(const Arguments* arguments) {
    if (!arguments) return -1;
    const bool index = arguments->index.has_value();
    const bool host = arguments->host.has_value();
    const bool bookmark = arguments->bookmark.has_value();
    if (index) return host || bookmark ? 0 : 3;
    if (host) return bookmark ? 3 : 1;
    return bookmark ? 2 : 3;
}

std::string VersionText() {
    char text[16];
    // One decimal is forced, so 2.0 is written "2.0" and not "2".
    std::snprintf(text, sizeof text, "%1.1f", kInterfaceVersion);
    return text;
}

appevent::Event VersionReply() {
    appevent::Event reply;
    reply.params[appevent::kDirectParameter] = appevent::Desc::Text(VersionText());
    return reply;
}

}  // namespace dropletcmd
