/*
 * Runs as the small program inside a droplet: it hands the dropped files, or a request to show the
 * folder, to the running main program and exits. main reads the options and the index name held in
 * the binary, builds one event from them and sends it over the event socket. If no instance
 * answers, it starts the program and sends the same event again until it is taken or the wait runs
 * out. The exit code is 2 for an unusable index name, 1 when starting or delivery fails, and 0
 * otherwise.
 */
#include "app/DropletHelper.h"

#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/DropletCommands.h"
#include "app/EventClient.h"
#include "core/DropletName.h"

extern char** environ;

// The template's marker as 16-bit text. A saved droplet's copy carries its
// index name here instead; volatile, so the bytes are read from the file
// this process runs, never folded into the code.
extern "C" {
__attribute__((used)) const volatile char16_t ostrel_droplet_slot[droplet::kSlotBytes / 2] = u"don't_remove_this!";
}

namespace droplethelper {

Request ReadArguments(const std::vector<std::string>& arguments) {
    Request request;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == kVersionOption) {
            request.version = true;
        } else if (argument == kProgramOption && i + 1 < arguments.size()) {
            request.program = arguments[++i];
        } else if (!argument.empty()) {
            std::error_code error;
            // The receiving program may have another working directory, so paths are made absolute
            // here. From /home/u, "./a/../b.txt" becomes "/home/u/b.txt"; symbolic links are not
            // resolved.
            const std::filesystem::path absolute = std::filesystem::absolute(argument, error);
            request.files.push_back(error ? argument : absolute.lexically_normal().string());
        }
    }
    return request;
}

appevent::Event EventFor(const Request& request, const std::string& indexName) {
    dropletcmd::Arguments arguments;
    // A version request leaves before the index is set, as it concerns no server and main lets it
    // through without a valid index name.
    if (request.version) return dropletcmd::MakeEvent(dropletcmd::kVersion, arguments);
    arguments.index = indexName;
    // Present with the index, the droplet index alone names the server.
    arguments.bookmark = std::string();
    if (request.files.empty()) return dropletcmd::MakeEvent(dropletcmd::kBrowse, arguments);
    arguments.elements = request.files;
    return dropletcmd::MakeEvent(dropletcmd::kUpload, arguments);
}

}  // namespace droplethelper

namespace {

std::string SlotText() {
    char16_t slot[droplet::kSlotBytes / 2];
    // Copied one unit at a time, since each read of the volatile array must really happen and
    // NarrowedSlot gets an ordinary buffer.
    for (std::size_t i = 0; i < droplet::kSlotBytes / 2; ++i) slot[i] = ostrel_droplet_slot[i];
    return droplet::NarrowedSlot(slot, droplet::kSlotBytes / 2);
}

// Starts the program without waiting for it to end. A name without a slash is looked up in PATH.
// True means only that the process was started, not that it listens on the socket yet.
bool StartProgram(const std::string& program) {
    const std::string path = program.empty() ? std::string("ostrel") : program;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t child = 0;
    return posix_spawnp(&child, argv[0], nullptr, nullptr, argv, environ) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace droplethelper;
    const Request request = ReadArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    const std::string index = SlotText();
    // Checked before anything is sent or started, so a refused droplet has no effect on the main
    // program.
    if (!request.version && !droplet::CheckIndexName(index)) {
        std::fputs("ostrel-droplet: refused: this droplet carries no valid index name "
                   "(a damaged droplet, or the template itself); save the droplet again from the program.\n",
                   stderr);
        return 2;
    }
    const std::string socket = eventsocket::SocketPath();
    const appevent::Event event = EventFor(request, index);
    appevent::Event reply;
    eventsocket::HandOver outcome = eventsocket::SendEvent(socket, event, &reply);
    if (outcome == eventsocket::HandOver::NoInstance) {
        if (!StartProgram(request.program)) {
            std::fprintf(stderr, "ostrel-droplet: the program %s could not be started.\n",
                         request.program.empty() ? "ostrel" : request.program.c_str());
            return 1;
        }
        // Only NoInstance is tried again; another outcome ends the loop at once. The limit adds up
        // the pauses, not the time spent in SendEvent.
        for (auto waited = std::chrono::milliseconds(0);
             outcome == eventsocket::HandOver::NoInstance && waited < kStartWait; waited += kStartPoll) {
            std::this_thread::sleep_for(kStartPoll);
            outcome = eventsocket::SendEvent(socket, event, &reply);
        }
    }
    if (outcome != eventsocket::HandOver::Delivered) {
        std::fputs("ostrel-droplet: the program did not take the droplet's command.\n", stderr);
        return 1;
    }
    if (request.version) {
        if (const auto version = reply.TextParam(appevent::kDirectParameter, 64))
            std::printf("%s\n", version->c_str());
    }
    return 0;
}
