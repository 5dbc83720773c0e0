// What a queue run's listing of an upload folder answers, and when it leaves the answer to
// the server.
#include <gtest/gtest.h>

#include "engine/StoreNames.h"

namespace {

using EAnswer = CUploadNames::EAnswer;

// Lists two files, held.bin with 12 bytes and .part.bin with 5. Names the tests ask about beyond
// these, such as fresh.bin or sent.bin, are missing from it on purpose.
CFileInfoList Listing() {
    CFileInfoList listing;
    listing.Add(new FileInfoClass("held.bin", 12, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr,
                                  "-rw-r--r--"));
    listing.Add(new FileInfoClass(".part.bin", 5, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr,
                                  "-rw-r--r--"));
    return listing;
}

TEST(UploadNames, OnlyTheFirstAskerListsAndNothingIsAnsweredBeforeTheListingIsIn) {
    CUploadNames names;
    const std::string key = CUploadNames::Key("127.0.0.1:21", "me", "/up");
    FileInfoClass entry;
    ASSERT_TRUE(names.Claim(key));
    // The first claim alone closes the key, before any listing is stored, so a second asker does
    // not list the same folder again.
    EXPECT_FALSE(names.Claim(key));
    // Until Store runs, a missing name cannot be told from an unlisted one, so the answer must be
    // kAskServer and not kAbsent.
    EXPECT_EQ(names.Find(key, "held.bin", entry), EAnswer::kAskServer);
    CFileInfoList listing = Listing();
    names.Store(key, listing);
    EXPECT_EQ(names.Find(key, "held.bin", entry), EAnswer::kFound);
    // Find fills the caller's entry from the listing: 12 is the size Listing() gave held.bin.
    EXPECT_EQ(entry.size, 12u);
    // Another folder, or the same one of another login, has a listing of its own.
    EXPECT_EQ(names.Find(CUploadNames::Key("127.0.0.1:21", "me", "/other"), "held.bin", entry), EAnswer::kAskServer);
    EXPECT_EQ(names.Find(CUploadNames::Key("127.0.0.1:21", "you", "/up"), "held.bin", entry), EAnswer::kAskServer);
}

TEST(UploadNames, WhatTheRunWroteAndAnyFailureGoBackToTheServer) {
    const struct {
        const char* label;
        void (*after)(CUploadNames&, const std::string&);
        // Expected answers for held.bin, fresh.bin, sent.bin and .part.sent.bin, in the order they
        // are asked below.
        EAnswer held, fresh, sent, sentPart;
    } cases[] = {
        {"a listing alone", [](CUploadNames&, const std::string&) {}, EAnswer::kFound, EAnswer::kAbsent,
         EAnswer::kAbsent, EAnswer::kAbsent},
        {"an upload sent", [](CUploadNames& n, const std::string& k) { n.Sent(k, "sent.bin", ".part.sent.bin"); },
         EAnswer::kFound, EAnswer::kAbsent, EAnswer::kAskServer, EAnswer::kAskServer},
        {"a failed upload", [](CUploadNames& n, const std::string& k) { n.GiveUp(k); }, EAnswer::kAskServer,
         EAnswer::kAskServer, EAnswer::kAskServer, EAnswer::kAskServer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case needs its own object: the key is the same in all three, and a second Claim of
        // it would fail.
        CUploadNames names;
        const std::string key = CUploadNames::Key("127.0.0.1:21", "me", "/up");
        ASSERT_TRUE(names.Claim(key));
        CFileInfoList listing = Listing();
        names.Store(key, listing);
        // Runs on a listing already stored, so the failed upload has to turn held.bin from kFound
        // back to kAskServer.
        c.after(names, key);
        FileInfoClass entry;
        EXPECT_EQ(names.Find(key, "held.bin", entry), c.held);
        EXPECT_EQ(names.Find(key, "fresh.bin", entry), c.fresh);
        EXPECT_EQ(names.Find(key, "sent.bin", entry), c.sent);
        EXPECT_EQ(names.Find(key, ".part.sent.bin", entry), c.sentPart);
    }
}

TEST(UploadNames, AListingThatCouldNotBeTakenIsNeverClaimedAgainInTheRun) {
    CUploadNames names;
    const std::string key = CUploadNames::Key("127.0.0.1:21", "me", "/up");
    ASSERT_TRUE(names.Claim(key));
    // Here the folder is given up before any listing came in, and its claim stays taken.
    names.GiveUp(key);
    EXPECT_FALSE(names.Claim(key));
    CFileInfoList listing = Listing();
    names.Store(key, listing);  // late: a given-up folder stays the server's
    FileInfoClass entry;
    // The late listing does hold held.bin, so kFound here would mean Store had revived the folder.
    EXPECT_EQ(names.Find(key, "held.bin", entry), EAnswer::kAskServer);
}

}  // namespace
