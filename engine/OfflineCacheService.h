// What the engine asks of the offline listing cache: cached listing and
// link-name files per (server, user, folder), new files to fill, and their
// confirmation or removal. The engine holds the cache through this interface
// so that it never depends on the database code that implements it; a client
// may have no cache at all, and then skips every step.
//
// A folder is compared without its trailing "/". Files handed out are the
// caller's until it gives them back with confirmFile, confirmLink or
// removeOldFile (which close them) or closes them itself.
#pragma once

#include <cstdio>

#include "core/XString.h"

class OfflineCacheService {
public:
    OfflineCacheService() = default;
    OfflineCacheService(const OfflineCacheService&) = delete;
    OfflineCacheService& operator=(const OfflineCacheService&) = delete;
    virtual ~OfflineCacheService() = default;

    // Opens, creating when needed, the cache folder and its index; false
    // when either cannot be had.
    virtual bool initializeOfflineBrowser() = 0;

    // The folder's cached listing opened for reading, or null. Remembers the
    // key and the file for a later confirmFile or removeOldFile.
    virtual FILE* getOfflineInfo(const char* server, const char* user, const char* path) = 0;
    // The folder's cached link-name file, opened "r+" with `update`, else
    // "r"; null when there is none.
    virtual FILE* getOfflineLinkInfo(const char* server, const char* user, const char* path,
                                     bool update) = 0;
    // Full path of the cached file (link 0: the listing, 1: the link-name
    // file); "" when there is none.
    virtual XString getOfflineName(const char* server, const char* user, const char* path,
                                   int link) = 0;

    // A new, uniquely named listing file opened "w+", or null.
    virtual FILE* getTempFileID() = 0;
    // A new, uniquely named link-name file opened "w+", or null.
    virtual FILE* getTempLinkID() = 0;
    // Closes the file (null: none) and makes the new listing file the
    // remembered folder's cached listing. False when it could not be indexed.
    virtual bool confirmFile(FILE* file) = 0;
    // Closes the file; an empty link-name file is dropped, a non-empty one
    // becomes the remembered folder's link entry. False when indexing failed.
    virtual bool confirmLink(FILE* file) = 0;
    // Closes the file and deletes the remembered listing and the key's link
    // entry (files and index rows).
    virtual void removeOldFile(FILE* file) = 0;
    // Forgets the folder's cached listing after a change on the server; true
    // when there was one.
    virtual bool clearOfflineInfo(const char* server, const char* user, const char* path) = 0;
};
