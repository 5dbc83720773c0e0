// The video service's documents without a server: the uploads feed as it
// arrives in pieces, documents that declare a type or entities, the category
// list, and the video-info page's token and stream links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/youtube/YouTubeFeed.h"
#include "protocols/youtube/YouTubeVideoInfo.h"

namespace {

// Two entries, unlike on purpose: the first fills every field the tests read and holds escaped
// ampersands, two thumbnails and the feed's own title before it; the second has only a title and
// an id, so it shows what a video looks like when the rest is absent.
const char* const kFeed =
    "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:media=\"http://search.yahoo.com/mrss/\" "
    "xmlns:yt=\"http://gdata.youtube.com/schemas/2007\"><title>Uploads</title>"
    "<entry><published>2011-05-04T10:20:30.000Z</published><title>Fish &amp; chips</title>"
    "<link rel=\"edit\" href=\"http://h/feeds/api/users/default/uploads/abc\"/>"
    "<app:control xmlns:app=\"http://www.w3.org/2007/app\"><yt:state name=\"processing\"/></app:control>"
    "<media:group><media:thumbnail url=\"http://h/vi/abc/1.jpg?a=1&amp;b=2\"/><media:thumbnail url=\"http://h/2.jpg\"/>"
    "<yt:duration seconds=\"3725\"/><yt:videoid>abc</yt:videoid></media:group></entry>"
    "<entry><title>Second</title><media:group><yt:videoid>def</yt:videoid></media:group></entry></feed>";

// Feeds the same document byte by byte, in sevens and whole. The small pieces cut through tags,
// attribute values and entities such as "&amp;", so a reader that needs a token complete within
// one call fails here.
TEST(VideoFeed, AFeedReadInPiecesOfAnySizeGivesEachVideoWithItsFields) {
    const std::string feed = kFeed;
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, feed.size()}) {
        std::vector<yt::SVideo> videos;
        // The reader hands over each video through this callback, which holds a reference to the
        // vector; the vector is therefore declared first and outlives the reader.
        yt::CFeedReader reader([&](yt::SVideo&& v) { videos.push_back(std::move(v)); });
        // The last piece may be shorter, as substr stops at the end of the text.
        for (std::size_t at = 0; at < feed.size(); at += piece) ASSERT_TRUE(reader.Feed(feed.substr(at, piece)));
        ASSERT_TRUE(reader.Finish()) << reader.Refusal();
        ASSERT_EQ(videos.size(), 2u) << piece;
        EXPECT_EQ(videos[0].title, "Fish & chips");
        EXPECT_EQ(videos[0].id, "abc");
        EXPECT_EQ(videos[0].duration, 3725u);
        // 2011-05-04 10:20:30 UTC in seconds since 1970: 15098 days * 86400 + 37230.
        EXPECT_EQ(videos[0].uploaded, 1304504430);
        // The first of the two thumbnails is kept, with its "&amp;" decoded.
        EXPECT_EQ(videos[0].thumbnail, "http://h/vi/abc/1.jpg?a=1&b=2");
        EXPECT_EQ(videos[0].editLink, "http://h/feeds/api/users/default/uploads/abc");
        EXPECT_EQ(videos[0].state, "processing");
        EXPECT_EQ(videos[1].title, "Second");
        // A missing date stays empty instead of becoming 0 or the date of the entry before.
        EXPECT_FALSE(videos[1].uploaded.has_value());
    }
}

// A document type is refused whether it declares an entity inline or names an outside file. A feed
// cut off inside a title gets the same refusal as text that is no XML.
TEST(VideoFeed, DocumentsThatAreNoFeedOrDeclareATypeAreRefused) {
    const struct {
        const char* xml;
        const char* refusal;
    } cases[] = {
        {"<?xml version=\"1.0\"?><!DOCTYPE feed [<!ENTITY x \"boom\">]><feed><entry><title>&x;</title></entry></feed>",
         "declares a document type"},
        {"<?xml version=\"1.0\"?><!DOCTYPE feed SYSTEM \"file:///etc/passwd\"><feed/>", "declares a document type"},
        {"<feed><entry><title>open", "no Atom feed"},
        {"<errors><error>quota</error></errors>", "no Atom feed"},
        {"not xml at all", "no Atom feed"},
    };
    for (const auto& c : cases) {
        std::vector<yt::SVideo> videos;
        std::string refusal;
        EXPECT_FALSE(yt::ParseFeed(c.xml, &videos, &refusal)) << c.xml;
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.xml << " gave " << refusal;
        // A refused document yields no videos at all, not the ones read up to the fault.
        EXPECT_TRUE(videos.empty());
    }
    // A text of a megabyte is no title.
    const std::string huge = "<feed><entry><title>" + std::string(1 << 20, 'x') + "</title></entry></feed>";
    std::vector<yt::SVideo> videos;
    std::string refusal;
    EXPECT_FALSE(yt::ParseFeed(huge, &videos, &refusal));
    EXPECT_NE(refusal.find("longer than"), std::string::npos) << refusal;
}

// An entry marked deprecated is skipped, and the order of the others is kept.
TEST(VideoFeed, TheAssignableCategoriesAreTakenWithTheirLabelsOrTheirTerms) {
    const char* xml =
        "<app:categories xmlns:app=\"http://www.w3.org/2007/app\" xmlns:atom=\"http://www.w3.org/2005/Atom\" "
        "xmlns:yt=\"http://gdata.youtube.com/schemas/2007\">"
        "<atom:category term=\"Film\" label=\"Film &amp; Animation\"><yt:assignable/></atom:category>"
        "<atom:category term=\"Old\" label=\"Old\"><yt:deprecated/></atom:category>"
        "<atom:category term=\"Music\"><yt:assignable/></atom:category></app:categories>";
    std::vector<yt::SCategory> categories;
    ASSERT_TRUE(yt::ParseCategories(xml, &categories));
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[0].term, "Film");
    EXPECT_EQ(categories[0].label, "Film & Animation");
    EXPECT_EQ(categories[1].term, "Music");
    // This entry has no label, so its term stands in.
    EXPECT_EQ(categories[1].label, "Music");
}

// The second page is percent-encoded as a whole, separators included, and must still give its
// token. A page about another id gives none, even with a token in it.
TEST(VideoInfo, TheTokenNeedsTheIdAndAFollowingParameter) {
    const struct {
        const char* page;
        const char* token;  // nullptr: none
    } cases[] = {
        {"status=ok&video_id=abc&token=T1&x=y", "T1"},
        {"status%3Dok%26video_id%3Dabc%26token%3DT2%26x%3Dy", "T2"},
        {"status=ok&video_id=abc&token=T3", nullptr},  // the token as the last parameter
        {"status=ok&video_id=abc&x=y", nullptr},
        {"status=ok&video_id=other&token=T4&x=y", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> token = yt::VideoToken(c.page, "abc");
        if (c.token) EXPECT_EQ(token.value_or("<none>"), c.token) << c.page;
        else EXPECT_FALSE(token.has_value()) << c.page;
    }
}

TEST(VideoInfo, StreamLinksFollowTheTagsAndTheFallbackCarriesTheToken) {
    const std::string page =
        "status=ok&url=http%3A%2F%2Fs%2Fa%3Fid%3D1%26tag%3D18%26tag%3D5&quality=hd,"
        "url=http%3A%2F%2Fs%2Fb&tag=35&keywords=k";
    const std::vector<yt::SStreamLink> links = yt::StreamLinks(page);
    // Two addresses give three links, because the first carries two tags, 18 and 5.
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].url, "http://s/a?id=1&tag=18&tag=5");
    EXPECT_EQ(links[0].resolution, "480p");
    EXPECT_EQ(links[1].resolution, "360p");
    // The tag that follows the encoded address is kept as part of the link, while "&keywords=k" is
    // cut off.
    EXPECT_EQ(links[2].url, "http://s/b&tag=35");
    EXPECT_EQ(links[2].resolution, "1080p");
    EXPECT_EQ(yt::ChosenLink(page, "abc", "T", yt::FormatParameter(0)), "http://s/a?id=1&tag=18&tag=5");
    // Without a stream address in the page, the link is a path on the service built from the id
    // and token passed in.
    EXPECT_EQ(yt::ChosenLink("status=ok&video_id=abc&token=T&x", "abc", "T", yt::FormatParameter(0)),
              "/get_video?asv=&video_id=abc&t=T&eurl=&el=&ps=default&gl=US&hl=en&fmt=18");
}

// Joins two records and splits them again. The 0x1E at the end of the second title must not
// survive or break that record: the title comes back as "B".
TEST(VideoUploadRecords, TheSheetsAnswerCarriesEveryRecordAndDropsBrokenOnes) {
    const std::vector<yt::SUploadRecord> records{{"/v/a.mov", {"A", "d", "k", "Film", true}},
                                                 {"/v/b.mp4", {"B\x1e", "", "", "", false}}};
    const std::vector<yt::SUploadRecord> back = yt::SplitUploadRecords(yt::JoinUploadRecords(records));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].path, "/v/a.mov");
    EXPECT_EQ(back[0].info.category, "Film");
    EXPECT_TRUE(back[0].info.isPrivate);
    EXPECT_EQ(back[1].info.title, "B");
    EXPECT_FALSE(back[1].info.isPrivate);
    // Three fields are too few for a record, so nothing is returned. The literal is split because
    // "\x1f" directly before "fields" would take the "f" as another hex digit.
    EXPECT_TRUE(yt::SplitUploadRecords("only\x1f" "three\x1f" "fields").empty());
}

}  // namespace
