#include "utils/url.h"

#include <gtest/gtest.h>

namespace penlore {
namespace {

struct Parsed {
  const char* text;
  const char* scheme;
  const char* host;
  int port;  // -1: none
};

TEST(Url, AbsoluteUrlsAndTheirParts) {
  const Parsed cases[] = {
      {"http://proxy.example.com:3128", "http", "proxy.example.com", 3128},
      {"HTTP://Proxy.Example.COM:3128/", "http", "proxy.example.com", 3128},
      {"http://proxy:80", "http", "proxy", -1},
      {"https://proxy:65535", "https", "proxy", 65535},
      {"http://user:secret@proxy:8080", "http", "proxy", 8080},
      {"http://127.0.0.1:8080", "http", "127.0.0.1", 8080},
      {"http://0x7f.1", "http", "127.0.0.1", -1},
      {"http://2130706433", "http", "127.0.0.1", -1},
      {"http://[::1]:8080", "http", "[::1]", 8080},
      {"http://[::FFFF:1.2.3.4]", "http", "[::ffff:1.2.3.4]", -1},
      {"http://[1:2:3:4:5:6:7:8]", "http", "[1:2:3:4:5:6:7:8]", -1},
      {"http://B\xC3\xBC" "cher.example", "http", "xn--bcher-kva.example", -1},
      {"http:proxy:81", "http", "proxy", 81},
      {" http://pro\txy:1 ", "http", "proxy", 1},
      {"socks5://proxy:1080", "socks5", "proxy", 1080},
      {"foo://", "foo", "", -1},
      // A host name with a port and no scheme reads as a scheme and a path.
      {"proxy.local:8080", "proxy.local", "", -1},
      {"mailto:someone@example.com", "mailto", "", -1},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.text);
    ASSERT_TRUE(url) << c.text << ": " << url.error();
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port ? int(*url->port) : -1, c.port) << c.text;
  }
}

TEST(Url, FailuresAndTheirTexts) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "relative URL without a base"},
      {"127.0.0.1:8080", "relative URL without a base"},
      {"//proxy:8080", "relative URL without a base"},
      {"1http://proxy", "relative URL without a base"},
      {"http://", "empty host"},
      {"http://:8080", "empty host"},
      {"http://user@", "empty host"},
      {"http://user@/path", "empty host"},
      {"foo://:1", "empty host"},
      {"http://proxy:65536", "invalid port number"},
      {"http://proxy:99999999999999999999", "invalid port number"},
      {"http://proxy:8o", "invalid port number"},
      {"http://256.0.0.1", "invalid IPv4 address"},
      {"http://1.2.3.4.5", "invalid IPv4 address"},
      {"http://example.09", "invalid IPv4 address"},
      {"http://[::1", "invalid IPv6 address"},
      {"http://[1:2:3]", "invalid IPv6 address"},
      {"http://[::1::2]", "invalid IPv6 address"},
      {"http://[1.2.3.4]", "invalid IPv6 address"},
      {"http://a b:1", "invalid domain character"},
      {"http://a%20b", "invalid domain character"},
      {"http://a<b", "invalid domain character"},
      {"http://a%00b", "invalid domain character"},
      {"foo://a b", "invalid domain character"},
      {"foo://a^b", "invalid domain character"},
      {"http://%FF", "invalid international domain name"},
      {"http://\xE2\x80\x8D" ".example", "invalid international domain name"},
      // The host's error comes before the port's.
      {"http://a b:99999", "invalid domain character"},
  };
  for (const auto& [text, message] : cases) {
    auto url = parse_url(text);
    ASSERT_FALSE(url) << text;
    EXPECT_EQ(url.error(), message) << text;
  }
}

TEST(Url, FileUrlsToLocalPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"file:///home/u/a%20b.txt", "/home/u/a b.txt"},
      {"file://localhost/etc/hosts", "/etc/hosts"},
      {"file://LOCALHOST/etc/hosts", "/etc/hosts"},
      {"file:/etc/hosts", "/etc/hosts"},
      {"file:///a/./b/../c", "/a/c"},
      {"file:///a/%2e%2E/c", "/c"},
      {"file:///tmp/%E4%B8%AD.png", "/tmp/\xE4\xB8\xAD.png"},
      {"file:///tmp/100%", "/tmp/100%"},
      {"file:///", "/"},
      {"file:///tmp/dir/", "/tmp/dir/"},
  };
  for (const auto& [text, path] : cases) {
    auto result = file_url_to_path(text);
    ASSERT_TRUE(result) << text << ": " << result.error();
    EXPECT_EQ(result->string(), path) << text;
  }

  const std::pair<const char*, const char*> refused[] = {
      {"file://server/share/x", "file URL names another host"},
      {"file:///a%2Fb", "file URL path holds an encoded '/' or NUL"},
      {"file:///a%00b", "file URL path holds an encoded '/' or NUL"},
      {"https://example.com/a", "not a file URL"},
      {"file://a b/x", "invalid domain character"},
      {"/etc/hosts", "relative URL without a base"},
  };
  for (const auto& [text, message] : refused) {
    auto result = file_url_to_path(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error(), message) << text;
  }
}

}  // namespace
}  // namespace penlore
