// The S3 request library is set up once for the whole run, with the user
// agent "Ostrel/<version>".
#pragma once

#include <string>

// False (with the library's reason logged) when it could not be set up; the
// start goes on without S3.
bool InitializeS3Library(const std::string& version);
void DeinitializeS3Library();
std::string S3UserAgent(const std::string& version);
