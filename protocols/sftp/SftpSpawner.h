// Starting a child program that ends with this process, however this process
// ends: a driver that is killed leaves no ssh behind (one that is still
// connecting would otherwise go on until its connection attempt gives up).
// The child gets SIGKILL when the thread that started it ends
// (PR_SET_PDEATHSIG), so every child is started from one thread that lasts as
// long as the process; the engine's own threads end with their commands.
#pragma once

#include <sys/types.h>

namespace sftp {

// Starts `argv[0]` with `argv` and `envp` in a session of its own, its
// standard input, output and error on the three descriptors, the default
// actions for SIGINT, SIGTERM and SIGPIPE and no blocked signal. 0 with the
// child's id in `pid`, else the errno of the failure (exec's included).
int SpawnTiedToProcess(char* const argv[], char* const envp[], int input, int output, int error, pid_t* pid);

}  // namespace sftp
