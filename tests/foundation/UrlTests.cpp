#include <gtest/gtest.h>

#include "platform/foundation/Url.h"

using platform::URL;
using platform::URLComponents;
using platform::URLQueryItem;

namespace {

TEST(Url, ParsesComponents) {
    auto url = URL::parse("HTTPS://user:pw@Example.com:8443/a%20b/c.tar.gz?x=1&y=%2B#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "Example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a b/c.tar.gz");
    EXPECT_EQ(url->percentEncodedPath(), "/a%20b/c.tar.gz");
    EXPECT_EQ(url->query(), "x=1&y=%2B");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_EQ(url->lastPathComponent(), "c.tar.gz");
    EXPECT_EQ(url->pathExtension(), "gz");
    EXPECT_EQ(url->absoluteString(), "HTTPS://user:pw@Example.com:8443/a%20b/c.tar.gz?x=1&y=%2B#frag");
}

TEST(Url, HostsPortsAndRefusals) {
    auto v6 = URL::parse("http://[::1]:8080/ws");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host(), "::1");
    EXPECT_EQ(v6->port(), 8080);
    EXPECT_FALSE(URL::parse("http://h/")->port().has_value());
    EXPECT_FALSE(URL::parse("http://h:99999/")->port().has_value());
    EXPECT_EQ(URL::parse("ws://127.0.0.1:1/")->host(), "127.0.0.1");
    for (const char* bad : {"", "http://a b/", "http://[::1/", "ht tp://x", "http://x/%zz", "a\nb"})
        EXPECT_FALSE(URL::parse(bad).has_value()) << bad;
}

TEST(Url, PathOperations) {
    auto base = *URL::parse("https://h/root/dir/");
    EXPECT_EQ(base.appendingPathComponent("a b#c").absoluteString(), "https://h/root/dir/a%20b%23c");
    EXPECT_EQ(base.appendingPathComponent("sub", true).absoluteString(), "https://h/root/dir/sub/");
    EXPECT_EQ(URL::parse("https://h")->appendingPathComponent("x").absoluteString(), "https://h/x");
    EXPECT_EQ(URL::parse("https://h/a/b?q=1")->appendingPathComponent("c").absoluteString(), "https://h/a/b/c?q=1");
    EXPECT_EQ(base.deletingLastPathComponent().absoluteString(), "https://h/root/");
    EXPECT_EQ(URL::parse("https://h/a")->deletingLastPathComponent().absoluteString(), "https://h/");
    EXPECT_EQ(base.lastPathComponent(), "dir");
    EXPECT_EQ(URL::parse("https://h/.bashrc")->pathExtension(), "");
    auto file = URL::fileURL("/tmp/a b/ü.zip");
    EXPECT_EQ(file.absoluteString(), "file:///tmp/a%20b/%C3%BC.zip");
    EXPECT_TRUE(file.isFileURL());
    EXPECT_EQ(file.path(), "/tmp/a b/ü.zip");
    EXPECT_EQ(URL::fileURL("/tmp/d", true).absoluteString(), "file:///tmp/d/");
}

TEST(UrlComponents, QueryValuesSurviveFormDecoding) {
    const std::string values[] = {"a+b", "a&b=c", "x#y", "two words", "Ünïcødé 🎉", "/path/to?x", "100%", ""};
    for (const auto& value : values) {
        URLComponents c;
        c.scheme = "https";
        c.host = "example.com";
        c.path = "/api/list";
        c.queryItems = std::vector<URLQueryItem>{{"path", value}, {"token", "t+k"}};
        auto text = c.string();
        ASSERT_TRUE(text) << value;
        auto query = *URL::parse(*text)->query();
        // A form decoder reads "+" as a space, so none may be left unencoded.
        EXPECT_EQ(query.find('+'), std::string::npos) << query;
        EXPECT_EQ(query.find(' '), std::string::npos) << query;
        auto back = URLComponents::parse(*text);
        ASSERT_TRUE(back);
        ASSERT_TRUE(back->queryItems);
        EXPECT_EQ(*back->queryItems, *c.queryItems) << *text;
    }
}

TEST(UrlComponents, AssemblesAndRoundTrips) {
    URLComponents c;
    c.scheme = "http";
    c.host = "::1";
    c.port = 9000;
    c.path = "/a b";
    c.queryItems = std::vector<URLQueryItem>{{"flag", std::nullopt}, {"k", "v"}};
    c.fragment = "top";
    EXPECT_EQ(c.string(), "http://[::1]:9000/a%20b?flag&k=v#top");
    EXPECT_EQ(c.percentEncodedQuery(), "flag&k=v");
    auto back = URLComponents::fromURL(*c.url());
    EXPECT_EQ(back.host, "::1");
    EXPECT_EQ(back.port, 9000);
    EXPECT_EQ(back.path, "/a b");
    EXPECT_EQ(back.fragment, "top");

    auto parsed = URLComponents::parse("wss://u:p%40ss@host/ws/cmd?a=1&&b");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->user, "u");
    EXPECT_EQ(parsed->password, "p@ss");
    EXPECT_EQ(parsed->queryItems->size(), 3u);
    EXPECT_EQ(parsed->string(), "wss://u:p%40ss@host/ws/cmd?a=1&&b");

    URLComponents relative;
    relative.path = "no/host";
    EXPECT_EQ(relative.string(), "no/host");
}

TEST(UrlComponents, RefusesPartsThatDoNotFormAUrl) {
    URLComponents hostWithRelativePath;
    hostWithRelativePath.host = "h";
    hostWithRelativePath.path = "relative";
    EXPECT_FALSE(hostWithRelativePath.string());
    EXPECT_FALSE(hostWithRelativePath.url());

    URLComponents badScheme;
    badScheme.scheme = "1http";
    EXPECT_FALSE(badScheme.string());

    URLComponents badPort;
    badPort.host = "h";
    badPort.port = 70000;
    EXPECT_FALSE(badPort.string());

    URLComponents doubleSlash;
    doubleSlash.path = "//not-a-host";
    EXPECT_FALSE(doubleSlash.string());

    URLComponents colonFirst;
    colonFirst.path = "a:b";
    EXPECT_FALSE(colonFirst.string());

    EXPECT_FALSE(URLComponents::parse("http://a b"));
}

TEST(Url, PercentCoding) {
    EXPECT_EQ(platform::percentEncodeUnreserved("a b+c/~é"), "a%20b%2Bc%2F~%C3%A9");
    EXPECT_EQ(platform::percentDecode("a%20b+%2b"), "a b++");
    for (const char* bad : {"%", "%2", "%zz", "a%g0"}) EXPECT_FALSE(platform::percentDecode(bad)) << bad;
}

}  // namespace
