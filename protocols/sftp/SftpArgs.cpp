/*
 * Keeps program arguments as formatted strings and lends them out as the null-ended pointer array
 * execv expects.
 */
#include "protocols/sftp/SftpArgs.h"

#include <cstdarg>
#include <cstdio>

namespace sftp {

void ArgList::Add(const char* format, ...) {
    char text[kArgMaxLength + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (fSlots == 0) fSlots = kArgInitialSlots;
    else if (fArgs.size() + 2 >= fSlots) fSlots *= 2;
    fArgs.emplace_back(text);
}

char* const* ArgList::Argv() {
    // The pointers are collected afresh on each call, since an append may have moved the strings.
    fPointers.clear();
    for (std::string& arg : fArgs) fPointers.push_back(arg.data());
    fPointers.push_back(nullptr);
    return fPointers.data();
}

}  // namespace sftp
