// Secret masking benchmark: `redact_secrets` on a short git error, on a large
// text that holds no secret (a long answer or a sync log's detail), on the
// same text with a secret every few kilobytes and on ordinary source code
// (names such as token, password and key on every line, no secret); and
// `contains_secret`, the clipboard watcher's test, on the whole source text
// and on a copied page of each text without a secret. Reports MB/s, median of --runs.
//
// Built with the detector of another checkout (PENLORE_REDACT_BEFORE, see
// bench/README.md), it also tests the page of code and the whole source with
// that detector, the two in turns, and prints the ratio of their medians.
//
//   redact_bench [--mb 8] [--runs 9] [--turns]
//
// --turns: the two detectors in turns alone, so that a run under callgrind
// counts the instructions of each on the same calls.
//
// See bench/README.md for measured figures.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "secrets/redact.h"

using namespace penlore;

#if defined(PENLORE_REDACT_BEFORE)
// The detector of the checkout compared with, compiled into this program
// under a namespace of its own (bench/CMakeLists.txt).
namespace penlore_before {
bool contains_secret(std::string_view text);
}
#endif

namespace {

std::string repeated(const std::string& line, size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += line;
  return text;
}

std::string prose(size_t bytes) {
  return repeated(
      "remote: Counting objects: 100% (12/12), done. Writing notes/2026/12/index.md at "
      "https://github.com/owner/repo.git; password reset for user 42 — 索引を更新しました\n",
      bytes);
}

// What a developer copies all day: assignments from calls, members and the
// environment, signatures with types, configuration that points elsewhere.
std::string code(size_t bytes) {
  return repeated(
      "def login(username: str, password: Optional[str] = None) -> Session:\n"
      "    password = request.form.get(\"password\")\n"
      "    self.token = token_provider.refresh()\n"
      "    api_key = settings.API_KEY  # read from the environment\n"
      "const token = localStorage.getItem(\"authToken\");\n"
      "administrator_login_password = var.db_password\n"
      "if (user.passwordHash == hash(password, salt)) { return session.create(user); }\n"
      "    secret_name: str = os.environ[\"SECRET_NAME\"]\n"
      "  key: ${{ secrets.DEPLOY_KEY }}\n"
      "for (const auto& [key, value] : options) headers[key] = value;\n"
      "for (GrantedAuthority auth : authorities) { grants.add(auth.getAuthority()); }\n"
      "OAuth2ClientAuthenticationToken clientPrincipal = OAuth2AuthenticationProviderUtils\n"
      "    .getAuthenticatedClientElseThrowInvalidClient(authentication);\n"
      "this.addPassword = \"#add-password\"; passwordLabel: \"Password:\",\n"
      "export PGPASSWORD=\"${PGPASSWORD:-$POSTGRES_PASSWORD}\"\n"
      "EPOXY_PUBLIC void epoxy_glVertexAttribL4ui64vNV(GLuint index, const GLuint64EXT *v);\n",
      bytes);
}

double median_ms(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(bench::timed(work));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double redact_ms(int runs, const std::string& text) {
  return median_ms(runs, [&] {
    std::string masked = redact_secrets(text);
    if (masked.empty()) std::abort();
  });
}

#if defined(PENLORE_REDACT_BEFORE)
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// `contains_secret` of this build and of the one before on the same text, in
// turns, so that a busy machine slows both alike: `rounds` times `calls`
// calls each; the median time of one call of each, in microseconds.
std::pair<double, double> in_turns(int rounds, int calls, const std::string& text) {
  std::vector<double> now;
  std::vector<double> before;
  int found = 0;
  for (int round = 0; round < rounds; ++round) {
    now.push_back(bench::timed([&] {
                    for (int i = 0; i < calls; ++i) found += contains_secret(text) ? 1 : 0;
                  }) * 1000 / calls);
    before.push_back(bench::timed([&] {
                       for (int i = 0; i < calls; ++i) found += penlore_before::contains_secret(text) ? 1 : 0;
                     }) * 1000 / calls);
  }
  if (found > 0) fmt::print("(a secret found in the text by one of the two)\n");
  return {median(now), median(before)};
}

void compare_with_before(int runs, const std::string& page, const std::string& source) {
  const auto [page_now, page_before] = in_turns(runs, 1000, page);
  fmt::print("contains_secret, 4 KB of code, in turns: {:.1f} us now, {:.1f} us before, {:.2f}x\n", page_now,
             page_before, page_now / page_before);
  const auto [source_now, source_before] = in_turns(runs, 1, source);
  fmt::print("contains_secret, {:.0f} MB of source code, in turns: {:.1f} ms now, {:.1f} ms before, {:.2f}x\n",
             double(source.size()) / (1 << 20), source_now / 1000, source_before / 1000, source_now / source_before);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  size_t mb = 8;
  int runs = 9;
  bool turns_only = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--turns") == 0) turns_only = true;
    if (i + 1 < argc && std::strcmp(argv[i], "--mb") == 0) mb = std::strtoul(argv[++i], nullptr, 10);
    if (i + 1 < argc && std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[++i]);
  }
  const std::string short_error =
      "fatal: Authentication failed for 'https://github.com/owner/repo.git/'\n";
  const std::string clean = prose(mb << 20);
  std::string secrets = clean;
  for (size_t at = 0; at + 64 < secrets.size(); at += 4096) {
    secrets.replace(at, 30, "token=abc ghs_0123456789abcdef0");
  }
  const std::string source = code(mb << 20);
#if defined(PENLORE_REDACT_BEFORE)
  if (turns_only) {
    compare_with_before(runs, source.substr(0, 4096), source);
    return 0;
  }
#else
  if (turns_only) {
    fmt::print("--turns needs the detector before (PENLORE_REDACT_BEFORE)\n");
    return 1;
  }
#endif
  const double short_ms = redact_ms(runs * 1000, short_error);
  fmt::print("short git error: {:.1f} us\n", short_ms * 1000);
  const std::pair<const char*, const std::string*> texts[] = {
      {"no secret", &clean}, {"secret every 4 KB", &secrets}, {"source code", &source}};
  for (const auto& [name, text] : texts) {
    const double ms = redact_ms(runs, *text);
    fmt::print("{} MB, {}: {:.1f} ms, {:.0f} MB/s\n", mb, name, ms,
               double(text->size()) / (1 << 20) / (ms / 1000));
  }
  // A whole copied source tree's worth, tested as one copy.
  {
    bool found = false;
    const double ms = median_ms(runs, [&] { found = contains_secret(source) || found; });
    fmt::print("contains_secret, {} MB of source code: {:.1f} ms, {:.0f} MB/s{}\n", mb, ms,
               double(source.size()) / (1 << 20) / (ms / 1000), found ? " (found a secret in it)" : "");
  }
  // One copied page of prose and one of code, tested as the clipboard
  // watcher tests each copy.
  const std::pair<const char*, std::string> pages[] = {{"prose", clean.substr(0, 4096)},
                                                       {"code", source.substr(0, 4096)}};
  for (const auto& [name, page] : pages) {
    int found = 0;
    const double page_ms = median_ms(runs, [&] {
      for (int i = 0; i < 1000; ++i) found += contains_secret(page) ? 1 : 0;
    });
    fmt::print("contains_secret, 4 KB of {}: {:.1f} us, {:.0f} MB/s{}\n", name, page_ms,
               double(page.size()) * 1000 / (1 << 20) / (page_ms / 1000),
               found > 0 ? " (found a secret in it)" : "");
  }
#if defined(PENLORE_REDACT_BEFORE)
  compare_with_before(runs, pages[1].second, source);
#endif
}
