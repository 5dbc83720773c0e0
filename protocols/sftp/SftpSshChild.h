// Starting the ssh child: its argument list, a socket pair for its standard
// input and output, a pipe of its own for its error output, and the private
// folder with the UNIX socket on which the password-prompt helper hands over
// ssh's questions. The child gets its own session (setsid), so it never
// reads a terminal, and SSH_ASKPASS_REQUIRE=force, so it always asks the
// helper.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace sftp {

// The helper finds the prompt socket under these names (both name the same
// socket: the helper writes the question into it and reads the answer back).
inline constexpr const char* kPromptWriteVariable = "DESCRYPTOR_WRITE";
inline constexpr const char* kPromptReadVariable = "DESCRYPTOR_READ";
inline constexpr const char* kPromptSocketName = "prompt";

struct SPromptChannel {
    std::string folder;  // mode 0700, removed with the connection
    std::string socketPath;
    int listen = -1;     // non-blocking
};

// A 0700 folder under the temporary folder with a listening socket in it.
bool MakePromptChannel(SPromptChannel* channel, std::string* why);

struct SSshChild {
    pid_t pid = 0;
    int stream = -1;      // the client's end of the socket pair
    int errorRead = -1;   // non-blocking read end of the child's error output
};

// Starts `argv[0]` with the arguments and the process's environment plus
// `environment` ("NAME=value", replacing variables of the same name).
bool StartSsh(const std::vector<std::string>& argv, const std::vector<std::string>& environment, SSshChild* child,
              std::string* why);

}  // namespace sftp
