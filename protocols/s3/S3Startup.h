// libs3 is set up once per process before the first S3 client works, with
// the user agent every request carries, and released at the end.
#pragma once

#include <string>

namespace s3 {

// "Ostrel/<version>".
std::string UserAgent(const std::string& version);
// False (with the library's reason on standard error) when it could not be
// set up; S3 clients then fail their requests.
bool StartLibrary(const std::string& version);
void StopLibrary();

}  // namespace s3
