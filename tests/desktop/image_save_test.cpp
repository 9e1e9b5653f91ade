/*
 * Sends image-save requests through the command dispatcher and compares the answers and the files
 * on disk with exact expectations. A test builds JSON arguments, blocks until the callback
 * delivers an answer, and hands it to one of two checkers, for a saved file or for an error text.
 * A temporary home stands in for the user's folders and a loopback server with canned replies for
 * the network. The download fixture builds on the plain one and shares its folders and cleared
 * environment. Naming, numbering, folder lookup and the HTTP client's body limit are also tested
 * by direct calls.
 */
#include "commands/clips/image_save.h"

#include <cstdlib>
#include <future>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "commands/command_rows.h"
#include "lib/dispatcher.h"
#include "lib/http_client.h"
#include "loopback_http_server.h"
#include "temp_home.h"
#include "utils/local_time_format.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::CannedResponse;
using testing::http_response;
using testing::LoopbackHttpServer;

// On success the value is an object with "message" and "path"; on failure the tests expect a plain
// error string.
struct SaveAnswer {
  bool ok = false;
  Json value;
};

// Turns the callback interface into a blocking call. The promise is held by shared_ptr because the
// callback may still run after the wait below has given up, and it must then find a live promise.
SaveAnswer call(const std::string& name, Json args) {
  auto promise = std::make_shared<std::promise<SaveAnswer>>();
  auto future = promise->get_future();
  CommandRequest request;
  request.name = name;
  request.args = std::move(args);
  invoke_command(std::move(request), [promise](bool ok, Json value) { promise->set_value({ok, std::move(value)}); });
  // A missing answer becomes a failed one whose text matches no expected message, so the test
  // fails instead of hanging.
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return {false, "<no answer>"};
  return future.get();
}

// The file an answer names, checked to lie in `folder` and to be named
// "YYYYMMDD-HHMMSS-<stem>.<ext>", or "...-<stem>-N.<ext>" when an earlier
// copy of the same second had the name.
fs::path saved_path(const SaveAnswer& answer, const fs::path& folder,
                    const std::string& stem_and_ext) {
  EXPECT_TRUE(answer.ok) << json_text(answer.value);
  // The lookups below need the object of a successful answer, while a failure carries text, so the
  // check stops here with an empty path.
  if (!answer.ok) return {};
  EXPECT_EQ(answer.value["message"], "Image saved");
  const fs::path path = answer.value["path"].get<std::string>();
  EXPECT_EQ(path.parent_path(), folder);
  // Splits at the last dot, so "shot_one.PNG" gives "shot_one" and ".PNG" with room for "-N"
  // between them. Callers must pass a name with a dot: without one, substr would throw.
  const size_t dot = stem_and_ext.rfind('.');
  const RE2 name("[0-9]{8}-[0-9]{6}-" + RE2::QuoteMeta(stem_and_ext.substr(0, dot)) + "(-[0-9]+)?" +
                 RE2::QuoteMeta(stem_and_ext.substr(dot)));
  // A full match also rejects extra characters before the stamp or after the extension.
  EXPECT_TRUE(RE2::FullMatch(path.filename().string(), name)) << path;
  return path;
}

// Fails the test if the save succeeded, but still returns text, so the caller's comparison shows
// what came back. A value that is no string is rendered as JSON rather than read as one.
std::string error_of(const SaveAnswer& answer) {
  EXPECT_FALSE(answer.ok) << json_text(answer.value);
  return answer.value.is_string() ? answer.value.get<std::string>() : json_text(answer.value);
}

class ImageSaveTest : public ::testing::Test {
 protected:
  // Creates the pictures folder but not "Penlore" inside it. Tests of refused saves rely on that:
  // the pictures folder must still be empty afterwards.
  void SetUp() override {
    // The machine's proxy must not see loopback requests.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    // These variables would point configuration and data lookups away from the temporary home,
    // where the tests expect .config and .local/share.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    fs::create_directories(pictures);
    fs::create_directories(home.data_dir());
  }

  SaveAnswer save(Json args) { return call("save_image_to_local", std::move(args)); }

  // Must stay the first member: the paths below are initialised from it in order of declaration.
  testing::TempHome home;
  fs::path pictures = home.path() / "Pictures";
  fs::path penlore_pictures = pictures / "Penlore";
};

// A filePath takes precedence over source, which here is no usable address. Blanks around the path
// and its leading slash are dropped, and the blank inside the name becomes an underscore: "
// /clips/2024-01-01/shot one.PNG " is saved as "shot_one.PNG", with the case of the extension
// kept.
TEST_F(ImageSaveTest, RepositoryFileIsCopiedWithItsName) {
  testing::write_file(home.data_dir() / "clips/2024-01-01/shot one.PNG", "png-bytes");
  auto path = saved_path(save({{"source", "ignored:"}, {"filePath", " /clips/2024-01-01/shot one.PNG "}}),
                         penlore_pictures, "shot_one.PNG");
  EXPECT_EQ(testing::read_file(path), "png-bytes");

  // Markdown is copied all the same and keeps its extension.
  testing::write_file(home.data_dir() / "notes/a.md", "# A\n");
  saved_path(save({{"source", ""}, {"filePath", "notes/a.md"}}), penlore_pictures, "a.md");
  // A given file name wins over the file's own.
  saved_path(save({{"source", ""}, {"filePath", "notes/a.md"}, {"fileName", "My Pic.webp"}}),
             penlore_pictures, "My_Pic.webp");
}

// Two dots in a row are refused wherever they stand, even where the path would lead to an existing
// file or where they are just part of a name such as "a..b.png". A path that is blank after
// trimming and a link that leads out of the data directory get the same answer, while a folder and
// a missing file have their own.
TEST_F(ImageSaveTest, RepositoryPathErrors) {
  testing::write_file(home.data_dir() / "notes/a.md", "# A\n");
  testing::write_file(home.path() / "outside.png", "x");
  fs::create_symlink(home.path() / "outside.png", home.data_dir() / "notes/link.png");
  const std::pair<const char*, const char*> cases[] = {
      {"notes/../notes/a.md", "Invalid path"},
      {"notes/a..b.png", "Invalid path"},
      {"  / ", "Invalid path"},
      {"notes/link.png", "Invalid path"},
      {"notes", "File not found"},
      {"notes/missing.png", "No such file or directory"},
  };
  for (const auto& [file_path, message] : cases) {
    // The source is a valid inline image, so a save that fell back to it after a bad path would
    // succeed and be noticed.
    EXPECT_EQ(error_of(save({{"source", "data:image/png;base64,AAAA"}, {"filePath", file_path}})), message)
        << file_path;
  }
  // A refused save does not even leave an empty "Penlore" folder.
  EXPECT_TRUE(fs::is_empty(pictures));
}

// The subtype and the word "base64" are accepted in either case, and parameters between them are
// skipped. In the name with control characters, the explicit length of 16 keeps the embedded NUL;
// a plain literal would end there.
TEST_F(ImageSaveTest, DataUrls) {
  auto path = saved_path(save({{"source", "data:image/PNG;BASE64,aGVsbG8="}}), penlore_pictures,
                         "penlore-image.png");
  EXPECT_EQ(testing::read_file(path), "hello");
  saved_path(save({{"source", "data:image/svg+xml;charset=utf-8;base64,PHN2Zy8+"}}), penlore_pictures,
             "penlore-image.svg");
  // A blank name counts as given but yields neither stem nor extension.
  saved_path(save({{"source", "data:image/jpeg;base64,aGVsbG8="}, {"fileName", "  "}}), penlore_pictures,
             "penlore-image.jpg");
  // Separators, NUL and control characters of a page's name do not reach the file.
  saved_path(save({{"source", "data:image/gif;base64,aGVsbG8="}, {"fileName", std::string("../x/e\nv\0il.g\tif", 16)}}),
             penlore_pictures, "evil.gif");
  // An inline image keeps only a picture's extension from the page's name.
  saved_path(save({{"source", "data:image/gif;base64,aGVsbG8="}, {"fileName", "run.desktop"}}),
             penlore_pictures, "run.gif");
  // A picture's extension in the given name wins over the image type, with its case kept, so PNG
  // data is stored as .JPEG here.
  saved_path(save({{"source", "data:image/png;base64,aGVsbG8="}, {"fileName", "shot.JPEG"}}),
             penlore_pictures, "shot.JPEG");

  // The prefix "data:image/" must be in lower case, otherwise the source counts as unsupported.
  // The offset in the symbol error is counted from the start of the payload: in "aGVs bG8=" the
  // blank, byte 32, is at offset 4.
  const std::pair<const char*, const char*> cases[] = {
      {"data:image/png,aGVsbG8=", "Invalid image data"},
      {"data:image/png;base64", "Invalid image data"},
      {"data:image/png;base64,aGVs bG8=", "Invalid symbol 32, offset 4."},
      {"data:image/png;base64,", "Image is empty"},
      {"DATA:image/png;base64,aGVsbG8=", "Unsupported image source"},
      {"data:IMAGE/png;base64,aGVsbG8=", "Unsupported image source"},
      {"ftp://example.com/a.png", "Unsupported image source"},
  };
  for (const auto& [source, message] : cases) EXPECT_EQ(error_of(save({{"source", source}})), message) << source;
}

// Passes a fixed stamp straight to the writing function, because saves through the command could
// fall into different seconds and then not collide. The number goes before the extension and
// starts at 1 with the second copy.
TEST_F(ImageSaveTest, SameNameIsNumbered) {
  const std::string name = "20240101-120000-penlore-image.png";
  std::vector<std::string> written;
  for (int i = 0; i < 3; ++i) {
    auto path = save_image_to_pictures("x", name);
    ASSERT_TRUE(path.ok()) << path.error();
    written.push_back(path->filename().string());
  }
  EXPECT_EQ(written, (std::vector<std::string>{name, "20240101-120000-penlore-image-1.png",
                                               "20240101-120000-penlore-image-2.png"}));
}

// Folders are tried in the order pictures, downloads, application data, and one that does not
// exist is passed over. Each test step removes the folder used before it.
TEST_F(ImageSaveTest, FallbackFolders) {
  fs::remove(pictures);
  fs::create_directories(home.path() / "Downloads");
  saved_path(save({{"source", "data:image/png;base64,aGVsbG8="}}), home.path() / "Downloads/Penlore",
             "penlore-image.png");

  // Needs remove_all, since the save above has left an image in the folder.
  fs::remove_all(home.path() / "Downloads");
  saved_path(save({{"source", "data:image/png;base64,aGVsbG8="}}),
             home.path() / ".local/share/app.penlore.desktop/Penlore", "penlore-image.png");
}

// The configured folder replaces the default one, so the existing "Pictures" is not listed. A
// download entry that names the home directory itself adds no folder.
TEST_F(ImageSaveTest, UserDirsFileNamesThePicturesFolder) {
  fs::create_directories(home.path() / "Bilder");
  testing::write_file(home.path() / ".config/user-dirs.dirs",
                      "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                      "XDG_DOWNLOAD_DIR=\"$HOME/\"\n");
  EXPECT_EQ(image_base_folders(),
            (std::vector<fs::path>{home.path() / "Bilder", home.path() / ".local/share/app.penlore.desktop"}));
}

TEST(ImageNameTest, NamesAndExtensions) {
  // One time point serves both the expected stamp and the calls, so a change of second cannot
  // break the comparison.
  const TimePoint t = now();
  const std::string stamp = format_local_time(t, "%Y%m%d-%H%M%S");
  struct Case {
    std::optional<std::string> name;
    const char* mime;
    ImageNameRule rule;
    std::string expected;
  };
  // In "Screen Shot (2)" the blanks and brackets become underscores and the one at the end is cut,
  // which gives "Screen_Shot__2". A stem of nothing but replaced characters ends up empty, not as
  // "penlore-image". An empty extension is filled in from the type, and an unknown type gives png.
  const Case cases[] = {
      {std::nullopt, "image/webp", ImageNameRule::any_extension, "penlore-image.webp"},
      {std::nullopt, "image/x-icon", ImageNameRule::any_extension, "penlore-image.png"},
      {"Screen Shot (2).PNG", "image/png", ImageNameRule::any_extension, "Screen_Shot__2.PNG"},
      {"photo.", "image/gif", ImageNameRule::any_extension, "photo.gif"},
      {"+++.png", "image/png", ImageNameRule::any_extension, ".png"},
      {"run.sh", "image/png", ImageNameRule::any_extension, "run.sh"},
      {"run.sh", "image/jpeg", ImageNameRule::image_extensions_only, "run.jpg"},
      {"a.AVIF", "image/png", ImageNameRule::image_extensions_only, "a.AVIF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_image_file_name(c.name, c.mime, t, c.rule), stamp + "-" + c.expected) << c.expected;
  }
}

// Extensions are matched without regard to case, and an unknown or empty one falls back to
// image/png.
TEST(ImageNameTest, MimeForExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"JPG", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"},   {"WebP", "image/webp"},
      {"bmp", "image/bmp"},  {"svg", "image/svg+xml"}, {"md", "image/png"}, {"", "image/png"},
  };
  for (const auto& [ext, mime] : cases) EXPECT_EQ(mime_for_extension(ext), mime) << ext;
}

// --- downloads

const std::string kImagePng = "\x89PNG\r\n\x1a\nfake";

class ImageDownloadTest : public ImageSaveTest {
 protected:
  // The body of /img.png is 12 bytes, as its header says. /declared-huge sends a length and no
  // body, so the header alone must cause the refusal; /huge sends 51 blocks of 1 MiB without a
  // length, so the received bytes must be counted. The last entry has a full address as its key
  // because that is what a client asks a proxy for.
  LoopbackHttpServer server{{
      {"/img.png",
       http_response(200, "OK", "Content-Type: image/png\r\nContent-Length: 12\r\n", kImagePng)},
      {"/photo",
       http_response(200, "OK", "Content-Type: image/jpeg; charset=binary\r\n", kImagePng)},
      {"/page", http_response(200, "OK", "Content-Type: text/html\r\n", "<html></html>")},
      {"/upper", http_response(200, "OK", "Content-Type: IMAGE/PNG\r\n", kImagePng)},
      {"/untyped", http_response(200, "OK", "", kImagePng)},
      {"/empty", http_response(200, "OK", "Content-Type: image/png\r\nContent-Length: 0\r\n", "")},
      {"/moved", http_response(302, "Found", "Location: /photo\r\nContent-Length: 0\r\n", "")},
      {"/to-ftp",
       http_response(302, "Found", "Location: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n", "")},
      {"/odd", http_response(599, "Odd", "Content-Length: 0\r\n", "")},
      {"/declared-huge",
       http_response(200, "OK", "Content-Type: image/png\r\nContent-Length: 60000000\r\n", "")},
      {"/huge", CannedResponse{"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n",
                               std::string(1 << 20, 'x'), 51}},
      {"http://images.invalid/via-proxy.png",
       http_response(200, "OK", "Content-Type: image/gif\r\n", "proxied")},
  }};
};

// The extension comes from the Content-Type without its parameters, so "image/jpeg;
// charset=binary" gives jpg. A type that is no known picture gives png.
TEST_F(ImageDownloadTest, SavesTheBodyWithTheTypeOfTheAnswer) {
  auto path = saved_path(save({{"source", server.url("/img.png")}}), penlore_pictures, "penlore-image.png");
  EXPECT_EQ(testing::read_file(path), kImagePng);
  // The address's own file name is not used; redirects are followed.
  saved_path(save({{"source", server.url("/photo")}}), penlore_pictures, "penlore-image.jpg");
  // The type is that of the final answer: /moved leads to /photo and so ends in jpg.
  saved_path(save({{"source", server.url("/moved")}}), penlore_pictures, "penlore-image.jpg");
  saved_path(save({{"source", server.url("/page")}}), penlore_pictures, "penlore-image.png");
  saved_path(save({{"source", server.url("/upper")}}), penlore_pictures, "penlore-image.png");
  saved_path(save({{"source", server.url("/untyped")}, {"fileName", "cat.gif"}}), penlore_pictures, "cat.gif");
  // Content nobody has seen is never stored under a name that could run.
  saved_path(save({{"source", server.url("/page")}, {"fileName", "cat.exe"}}), penlore_pictures, "cat.png");
}

TEST_F(ImageDownloadTest, Failures) {
  const std::string huge = server.url("/huge");
  // The limit is 50 MiB, 50 * 1024 * 1024 = 52428800 bytes. The reason after the status is the
  // standard one, not the server's: 599 has none, and its "Odd" is not repeated. A refused
  // redirect names its target, not the address asked for.
  const std::pair<std::string, std::string> cases[] = {
      {server.url("/missing"), "Download failed: HTTP 404 Not Found"},
      {server.url("/odd"), "Download failed: HTTP 599 <unknown status code>"},
      {server.url("/empty"), "Image is empty"},
      {server.url("/to-ftp"), "Download failed: error following redirect for url (ftp://127.0.0.1/x)"},
      {server.url("/declared-huge"),
       "Download failed: response body larger than 52428800 bytes for url (" + server.url("/declared-huge") + ")"},
      {huge, "Download failed: response body larger than 52428800 bytes for url (" + huge + ")"},
      {"http://127.0.0.1:1/a.png", "Download failed: error sending request for url (http://127.0.0.1:1/a.png)"},
      {"http://exa mple/", "Download failed: builder error for url (http://exa mple/)"},
  };
  for (const auto& [source, message] : cases) EXPECT_EQ(error_of(save({{"source", source}})), message) << source;
  // Downloads broken off in the middle leave nothing behind either.
  EXPECT_TRUE(fs::is_empty(pictures));
}

// The .invalid domain is reserved and does not resolve, so the picture can come only through the
// proxy. The settings file is rewritten between the two saves, and the second must already follow
// the new mode.
TEST_F(ImageDownloadTest, TheSettingsProxyCarriesTheRequest) {
  testing::write_file(home.data_dir() / ".metadata/desktop_settings.toml",
                      "autostart = false\nproxy_mode = \"custom\"\nproxy_url = \"" + server.base() + "\"\n");
  auto path = saved_path(save({{"source", "http://images.invalid/via-proxy.png"}}), penlore_pictures,
                         "penlore-image.gif");
  EXPECT_EQ(testing::read_file(path), "proxied");

  // "none" speaks to the address itself, even when the environment names a proxy.
  setenv("http_proxy", server.base().c_str(), 1);
  testing::write_file(home.data_dir() / ".metadata/desktop_settings.toml", "autostart = false\nproxy_mode = \"none\"\n");
  saved_path(save({{"source", server.url("/img.png")}}), penlore_pictures, "penlore-image.png");
  // A request sent through a proxy would have been recorded with the full address instead of the
  // bare path.
  EXPECT_EQ(server.targets().back(), "/img.png");
}

// Calls the client directly, so the error lacks the "Download failed: " that the command puts in
// front. The 12-byte picture passes under the same limit of 1000 bytes.
TEST_F(ImageDownloadTest, BodyLimitOfTheClient) {
  HttpGetOptions options;
  options.max_body_bytes = 1000;
  auto response = http_get(server.url("/huge"), options);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error(), "response body larger than 1000 bytes for url (" + server.url("/huge") + ")");
  auto small = http_get(server.url("/img.png"), options);
  ASSERT_TRUE(small.ok()) << small.error();
  EXPECT_EQ(small->status, 200);
  EXPECT_EQ(small->content_type, "image/png");
  EXPECT_EQ(small->body, kImagePng);
}

}  // namespace
}  // namespace penlore
