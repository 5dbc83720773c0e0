// The links of selected items and the expiry picker's rules, by table.
#include <gtest/gtest.h>

#include "core/ServerInfo.h"
#include "window/ExpiryChoice.h"
#include "window/Links.h"
#include "window/PaneLinks.h"

namespace {

using window::SLinkItem;
using window::SLinkRequest;

SLinkItem Local(const std::string& path) {
    SLinkItem item;
    item.name = path.substr(path.rfind('/') + 1);
    item.localPath = path;
    return item;
}

SLinkItem Remote(const std::string& relative, bool folder = false) {
    SLinkItem item;
    item.name = relative;
    item.relativePath = relative;
    item.attributes = folder ? 0x04 : 0;
    return item;
}

SLinkItem Up() {
    SLinkItem item;
    item.name = "..";
    item.relativePath = "..";
    item.attributes = 0x04;
    return item;
}

SLinkRequest RemotePane(std::int16_t protocol, const std::string& folder, std::vector<SLinkItem> items) {
    SLinkRequest request;
    request.remote = true;
    request.protocol = protocol;
    request.address = "host.example:2121";
    request.user = "anna";
    request.password = "secret";
    request.remoteFolder = folder;
    request.items = std::move(items);
    return request;
}

std::string TextOf(const SLinkRequest& request, std::int64_t expiry = 0, const window::LinkSigner& sign = {}) {
    const auto links = window::MakeLinks(request, expiry, sign);
    return links ? links->text : "<none>";
}

TEST(Links, FileAndServerLinksByProtocol) {
    SLinkRequest local;
    local.items = {Local("/home/anna/a.txt")};
    EXPECT_EQ(TextOf(local), "file:///home/anna/a.txt");
    local.items = {Local("/home/anna/a.txt"), Local("/home/anna/b c.txt")};
    EXPECT_EQ(TextOf(local), "file:///home/anna/a.txt\nfile:///home/anna/b c.txt\n");

    SLinkRequest ftp = RemotePane(kProtocolFTP, "/pub", {Remote("x.bin")});
    ftp.userPass = true;
    EXPECT_EQ(TextOf(ftp), "ftp://anna:secret@host.example:2121//pub/x.bin");
    SLinkRequest sftp = RemotePane(kProtocolSFTP, "/home/anna", {Remote("docs", true)});
    EXPECT_EQ(TextOf(sftp), "sftp://host.example:2121//home/anna/docs/");
    SLinkRequest dav = RemotePane(kProtocolWebDAV, "/dav", {Remote("a")});
    EXPECT_EQ(TextOf(dav), "webdav://host.example:2121//dav/a");
}

TEST(Links, WebLinksComeFromTheRecordsWebAddress) {
    SLinkRequest ftp = RemotePane(kProtocolFTP, "/var/www/site", {Remote("page.html")});
    ftp.asHttp = true;
    ftp.webAddress = "http://www.example.org/var/www";
    EXPECT_EQ(TextOf(ftp), "http://www.example.org/site/page.html");
    ftp.webAddress = "";
    EXPECT_EQ(TextOf(ftp), window::kNoWebAddressText);
    // No "http://" to drop: the part before the first "/" is the host.
    ftp.webAddress = "https://secure.example/x";
    EXPECT_EQ(TextOf(ftp), "http://https:/var/www/site/page.html");
}

TEST(Links, AnUpRowCountsButGivesNoLink) {
    SLinkRequest ftp = RemotePane(kProtocolFTP, "/pub", {Up()});
    EXPECT_EQ(TextOf(ftp), "");
    ftp.items = {Up(), Remote("x.bin")};
    const auto links = window::MakeLinks(ftp, 0, {});
    ASSERT_TRUE(links);
    EXPECT_EQ(links->text, "ftp://host.example:2121//pub/x.bin\n");
    EXPECT_FALSE(links->url.has_value()) << "two entries: no URL";
    EXPECT_FALSE(window::MakeLinks(RemotePane(kProtocolFTP, "/", {}), 0, {}).has_value()) << "no selection";
}

TEST(Links, S3LinksAreSignedWhenAskedAsWebLinksAndPlainOtherwise) {
    SLinkRequest s3 = RemotePane(kProtocolS3, "/bucket/docs", {Remote("a.txt"), Remote("b.txt")});
    s3.s3Base = "http://127.0.0.1:4568";
    s3.webAddress = "http://never.used/";
    EXPECT_FALSE(window::WantsExpiry(s3));
    EXPECT_EQ(TextOf(s3), "http://127.0.0.1:4568/bucket/docs/a.txt\nhttp://127.0.0.1:4568/bucket/docs/b.txt\n");
    s3.asHttp = true;
    EXPECT_TRUE(window::WantsExpiry(s3));
    std::vector<std::string> signedPaths;
    const auto sign = [&](const std::string& path) {
        signedPaths.push_back(path);
        return "signed:" + path;
    };
    EXPECT_EQ(TextOf(s3, 1800000000, sign), "signed:/bucket/docs/a.txt\nsigned:/bucket/docs/b.txt");
    EXPECT_EQ(signedPaths, (std::vector<std::string>{"/bucket/docs/a.txt", "/bucket/docs/b.txt"}));
    // A link that cannot be signed: it and those after it are plain.
    EXPECT_EQ(TextOf(s3, 1800000000, [](const std::string&) { return std::string(); }),
              "http://127.0.0.1:4568/bucket/docs/a.txt\nhttp://127.0.0.1:4568/bucket/docs/b.txt\n");
}

struct SExpiryCase {
    double ahead;
    const char* key;
    std::vector<int> numbers;
};

TEST(ExpiryChoice, TheTextSaysHowLongTheLinkStaysValid) {
    const SExpiryCase cases[] = {
        {43260, "TimeMsg2", {12, 1}},
        {43259.9, "TimeMsg2", {12, 0}},
        {2 * 86400 + 3 * 3600 + 4 * 60, "TimeMsg3", {2, 3, 4}},
        {59 * 60, "TimeMsg1", {59}},
        {30, "TimeMsg1", {0}},
    };
    for (const SExpiryCase& c : cases) {
        const window::SExpiryText text = window::ExpiryText(c.ahead);
        EXPECT_STREQ(text.key, c.key) << c.ahead;
        EXPECT_EQ(text.numbers, c.numbers) << c.ahead;
    }
    EXPECT_EQ(window::FillNumbers("%d days, %d hours", {2, 3}), "2 days, 3 hours");
}

TEST(ExpiryChoice, TheAnswerIsTheMomentOrNothing) {
    EXPECT_EQ(window::ExpiryAnswer(true, 1800000000.7), 1800000000);
    EXPECT_EQ(window::ExpiryAnswer(false, 1800000000), 0) << "closed by its close box";
    EXPECT_EQ(window::ExpiryAnswer(true, 59), 0);
}

}  // namespace

namespace {

TEST(MailLink, TheLinksAreTheBodyWithEveryAmpersandEscaped) {
    struct Case {
        const char* links;
        const char* url;
    };
    const Case cases[] = {
        {"ftp://host/a.txt", "mailto:?body=ftp%3A%2F%2Fhost%2Fa.txt"},
        {"http://host/q?a=1&b=2", "mailto:?body=http%3A%2F%2Fhost%2Fq%3Fa%3D1%26b%3D2"},
        {"ftp://host/a b.txt\nftp://host/\xc3\xa9.txt", "mailto:?body=ftp%3A%2F%2Fhost%2Fa%20b.txt%0Aftp%3A%2F%2Fhost%2F%C3%A9.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(window::MailLinkUrl(QString::fromUtf8(c.links)).toStdString(), c.url) << c.links;
}

}  // namespace
