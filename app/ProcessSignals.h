// The process's signals: a write to a closed socket or pipe gives an error
// instead of ending the program, and SIGUSR1 (the file server telling that
// its user table changed) is only recorded; the main thread takes it up.
#pragma once

// Installs both handlers; safe to call more than once.
void InstallProcessSignals();
// The read end of the pipe that becomes readable when SIGUSR1 arrived; -1
// when the pipe could not be made.
int RecordedSignalDescriptor();
// How many SIGUSR1 arrived since the last call; drains the pipe.
int TakeRecordedSignals();
