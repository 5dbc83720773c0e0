// The process's signals: a write to a closed socket or pipe gives an error
// instead of ending the program, SIGUSR1 (the file server telling that its
// user table changed) is only recorded, and SIGTERM, SIGHUP and SIGINT (the
// session ending, the terminal closing, Ctrl+C) ask for an end that stores
// the windows as a quit does; the main thread takes them up.
#pragma once

// Installs the handlers; safe to call more than once.
void InstallProcessSignals();
// The read end of the pipe that becomes readable when a recorded signal arrived; -1
// when the pipe could not be made.
int RecordedSignalDescriptor();
// How many SIGUSR1 arrived since the last call; drains the pipe.
int TakeRecordedSignals();
// Whether an end was asked by signal since the last call; does not drain
// the pipe (TakeRecordedSignals does).
bool TakeEndRequest();
