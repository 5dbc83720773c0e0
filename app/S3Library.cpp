/*
 * Passes each call straight on to the S3 startup code, which does the work.
 */
#include "app/S3Library.h"

#include "protocols/s3/S3Startup.h"

std::string S3UserAgent(const std::string& version) { return s3::UserAgent(version); }

bool InitializeS3Library(const std::string& version) { return s3::StartLibrary(version); }

void DeinitializeS3Library() { s3::StopLibrary(); }
