#include "secrets/redact.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "secret_forms.h"
#include "secrets/secret_checks.h"
#include "secrets/secret_rules.h"
#include "secrets/secret_values.h"

namespace penlore {
namespace {

struct MaskCase {
  std::string input;
  std::string expected;
};

// The credential forms that git, HTTP clients and servers print, each as it
// appears in a log line, with the neighbouring text left alone.
TEST(RedactSecrets, MasksTheCommonCredentialForms) {
  const std::string alnum36 = "aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dF3hJ5";  // 36 characters
  const std::string secret40 = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
  const MaskCase cases[] = {
      {"> Authorization: Bearer eyJhbGciOi.J9eyJzdWIiOi.SflKxwRJSM", "> Authorization: Bearer ***"},
      {"authorization: basic dXNlcjpwYXNzd29yZA==", "authorization: basic ***"},
      {"-H 'Authorization: token abc123def'", "-H 'Authorization: token ***"},
      {"Proxy-Authorization: Basic Zm9vOmJhcg== x", "Proxy-Authorization: Basic *** x"},
      {"sent Bearer 1a2b3c4d5e6f7a8b9c0d", "sent Bearer ***"},
      {"the bearer instrument", "the bearer instrument"},
      {"gho_" + alnum36, "***GITHUB_TOKEN***"},
      {"x ghu_" + alnum36 + " y", "x ***GITHUB_TOKEN*** y"},
      {"ghs_" + alnum36, "***GITHUB_TOKEN***"},
      {"ghr_" + alnum36, "***GITHUB_TOKEN***"},
      {"ghp_" + alnum36.substr(0, 20), "***GITHUB_TOKEN***"},
      {"ghp_" + alnum36.substr(0, 30) + "!", "***GITHUB_TOKEN***!"},
      {"aws_access_key_id = AKIAIOSFODNN7EXAMPLE", "aws_access_key_id = ***AWS_ACCESS_KEY***"},
      {"ASIAY34FZKBOKMUTVV7A:", "***AWS_ACCESS_KEY***:"},
      {"aws_secret_access_key = " + secret40, "aws_secret_access_key = ***"},
      {"AWS_SECRET_ACCESS_KEY=" + secret40 + " next", "AWS_SECRET_ACCESS_KEY=*** next"},
      {"\"SecretAccessKey\": \"" + secret40 + "\"", "\"SecretAccessKey\": \"***\""},
      {"password: hunter2", "password: ***"},
      {"  Password:\t\"two words\"\nnext", "  Password:\t***\nnext"},
      {"db_passwd: 'x y' z", "db_passwd: *** z"},
      {"Enter password:\nok", "Enter password:\nok"},
      {"Password:\"\"p\\\" x", "Password:*** x"},  // text after the quotes goes too
      {R"({"token": "abc", "user": "me"})", R"({"token": "***", "user": "me"})"},
      {R"({"Password":"p\"q\\", "n": 1})", R"({"Password":"***", "n": 1})"},
      {R"("refresh_token" : "r1", "api_key": "k")", R"("refresh_token" : "***", "api_key": "***")"},
      {R"("Authorization": "Bearer x")", R"("Authorization": "***")"},
      {R"({"token": ""})", R"({"token": ""})"},
      {"http://user:pass@example.com/", "http://***:***@example.com/"},
      {"HTTPS://user:pass@example.com/", "HTTPS://***:***@example.com/"},
      {"http://abc123@example.com/r.git", "http://***@example.com/r.git"},
      {"ssh://git:s3cret@host:22/r.git", "ssh://***:***@host:22/r.git"},
      {"git+ssh://me:pw@host/r", "git+ssh://***:***@host/r"},
      {"ssh://git@github.com/a/b.git", "ssh://git@github.com/a/b.git"},
      {"xoxb-123456789012-abcdefABCDEF", "***SLACK_TOKEN***"},
      {"SLACK=xoxp-1-2-3-abcdef0123", "SLACK=***SLACK_TOKEN***"},
      {"xoxz-123456789012", "xoxz-123456789012"},
      {"OPENAI_API_KEY=sk-proj-AbC_dEf-123456789012345678", "OPENAI_API_KEY=***API_KEY***"},
      {"key sk-ant-api03-abcDEF_ghi-JKL0123456789xyz end", "key ***API_KEY*** end"},
      {"task-admin-dashboard-settings-page", "task-admin-dashboard-settings-page"},
      {"sk-" + alnum36, "***API_KEY***"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redact_secrets(c.input), c.expected) << c.input;
    EXPECT_EQ(redact_secrets(redact_secrets(c.input)), c.expected) << "twice: " << c.input;
  }
}

TEST(RedactSecrets, MasksEverySecretInALongText) {
  // Secrets far apart in a large text, as in the detail of a sync log.
  std::string text(200000, 'x');
  text += " token=abc ";
  text += std::string(200000, '\n');
  text += "password: p ghs_0123456789abcdef0123";
  const std::string masked = redact_secrets(text);
  EXPECT_EQ(masked.size(), 400000u + 11u + 32u);
  EXPECT_NE(masked.find(" token=*** "), std::string::npos);
  EXPECT_EQ(masked.substr(masked.size() - 32), "password: *** ***GITHUB_TOKEN***");
}

// The one table of secret forms and look-alikes: every secret of each
// family is found and masked (nothing of it left visible), every ordinary
// text that looks like one is kept, and masking is idempotent. A row that
// names its rule is found by that rule alone.
TEST(RedactSecrets, FindsAndMasksEveryFamilyAndKeepsTheLookAlikes) {
  size_t secrets = 0;
  size_t ordinary = 0;
  for (const auto& form : testing::secret_forms()) {
    const std::string masked = redact_secrets(form.text);
    if (!form.masked.empty()) {
      EXPECT_EQ(masked, form.masked) << form.text;
    }
    if (!form.hidden.empty()) {
      EXPECT_EQ(masked.find(form.hidden), std::string::npos) << form.text << "\n-> " << masked;
    }
    EXPECT_EQ(redact_secrets(masked), masked) << "twice: " << form.text;
    EXPECT_EQ(contains_secret(form.text), form.secret) << form.text;
    EXPECT_EQ(secret_family(form.text).has_value(), form.secret) << form.text;
    EXPECT_FALSE(contains_secret(masked)) << masked;
    if (form.secret && !form.rule.empty()) {
      EXPECT_TRUE(rule_finds_secret(form.rule, form.text)) << form.rule << ": " << form.text;
    }
    ++(form.secret ? secrets : ordinary);
  }
  EXPECT_GE(secrets, 80u);
  EXPECT_GE(ordinary, 15u);
}

// Each rule stands alone: it finds a secret in each of its own examples by
// itself, the detector keeps each of its look-alikes, and it has both; every
// row of the table that names a rule names one that exists.
TEST(SecretRules, EachRuleFindsItsExamplesAndKeepsItsLookAlikes) {
  std::set<std::string> ids;
  for (const SecretRule& rule : secret_rules()) {
    EXPECT_TRUE(ids.insert(rule.id).second) << "two rules named " << rule.id;
    EXPECT_GE(rule.finds.size(), 1u) << rule.id << " has no example it finds";
    EXPECT_GE(rule.keeps.size(), 1u) << rule.id << " has no look-alike it keeps";
    for (std::string_view text : rule.finds) {
      EXPECT_TRUE(rule_finds_secret(rule.id, text)) << rule.id << ": " << text;
      EXPECT_FALSE(contains_secret(redact_secrets(text))) << rule.id << ": " << text;
    }
    for (std::string_view text : rule.keeps) EXPECT_FALSE(contains_secret(text)) << rule.id << ": " << text;
  }
  for (const auto& form : testing::secret_forms()) {
    EXPECT_TRUE(form.rule.empty() || ids.count(form.rule)) << "no rule " << form.rule;
  }
}

// Every pattern compiles, alone and in the set of all; a broken one is named
// by its rule, not skipped in silence.
TEST(SecretRules, EveryPatternCompilesAndABrokenOneIsNamed) {
  EXPECT_EQ(secret_rule_problems(), std::vector<std::string>());
  const SecretRule broken[] = {
      {.id = "fine", .family = SecretFamily::token, .pattern = R"(\bfine_[a-z]{8})", .mask = "***", .check = &check::shape},
      {.id = "unclosed", .family = SecretFamily::token, .pattern = R"(\bunclosed_([a-z]{8})", .mask = "***", .check = &check::shape},
  };
  const std::vector<std::string> problems = secret_rule_problems(broken);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_TRUE(problems[0].starts_with("rule unclosed: ")) << problems[0];
}

// The secret test (contains_secret) runs most rules only on the lines where
// something tells that they may find one; that must change no verdict.
// Every row of the table, and texts of many rows with code and prose
// between them (where a rule's match or its value may start on one line and
// end on another), are read both ways: the same family found, or none.
TEST(RedactSecrets, ReadingOnlyTheLinesThatMayHoldASecretChangesNothing) {
  std::vector<std::string> texts;
  for (const auto& form : testing::secret_forms()) texts.push_back(form.text);
  // Values prose gives inside a word, after its ':' or '='.
  for (const char* text : {"the token is:Zq8vN2xR7tLp4", "our secret was=Hx7Kq2Lm9Pz4w\nnext",
                           "first\napi key:'Wc4Rt8Yp2Qs6' then"}) {
    texts.emplace_back(text);
  }
  const std::vector<std::string> rows = texts;
  const std::string between[] = {
      "\n", " ", "\r\n", "\n\n", "\n  ", ":\n", " =\n", "\n</password>\n", "\ttoken ",
      "\n    password = request.form.get(\"password\")\n", "\nthe password is\n",
      "\nfor (GrantedAuthority auth : authorities) {\n", " \u212A", "\n\u017Fecret: ",
  };
  // A fixed sequence, so that a failure shows again.
  uint32_t state = 2463534242u;
  const auto next = [&](size_t below) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<size_t>(state % below);
  };
  for (int i = 0; i < 600; ++i) {
    std::string text = rows[next(rows.size())];
    for (size_t more = next(4); more > 0; --more) {
      text += between[next(std::size(between))];
      text += rows[next(rows.size())];
    }
    texts.push_back(std::move(text));
  }
  // The signs that RE2 reads as 's' and 'k' whatever the case (the long s,
  // the Kelvin sign) in place of those letters.
  for (const std::string& row : rows) {
    std::string folded;
    for (char c : row) {
      if (c == 's' || c == 'S') {
        folded += "\u017F";
      } else if (c == 'k' || c == 'K') {
        folded += "\u212A";
      } else {
        folded += c;
      }
    }
    texts.push_back("x\n" + folded + "\ny");
  }
  for (const std::string& text : texts) {
    EXPECT_EQ(secret_family(text), secret_family_whole_text(text)) << text;
  }
}

// The pair rules run only on the lines where an operator or quote has a
// name before it that may say secret and a value after it that may be one:
// a name set apart from its operator by blanks, its quotes, a bracket, a
// parenthesis or a comma is still found there, and an assignment beside a
// comparison.
TEST(RedactSecrets, APairIsFoundWithItsNameApartFromItsOperator) {
  const std::pair<const char*, const char*> pairs[] = {
      {"pair-colon", "\"db_password\"  : \"Zq8vN2xR7tLp4w\""},
      {"pair-colon", "deploy:\n  api_token :\tZq8vN2xR7tLp4w"},
      {"pair-comparison", "creds[\"password\"] == \"Hx7Kq2Lm9Pz4w\""},
      {"pair-comparison", "if (user_password !== 'Hx7Kq2Lm9Pz4w') {"},
      {"pair-arrow", ":api_token\t=> 'Wc4Rt8Yp2Qs6Ab'"},
      {"pair-call", "setPassword ( \"Wc4Rt8Yp2Qs6Ab\" )"},
      {"pair-argument", "headers.put(\"X-Api-Key\" ,  \"Wc4Rt8Yp2Qs6Ab\")"},
      {"pair-spaced", "api_secret\t\"Wc4Rt8Yp2Qs6Ab\""},
      {"pair-assignment", "if (n <= limit) token = \"Zq8vN2xR7tLp4w\""},
      {"pair-assignment", "x != y; secret_key = 'Hx7Kq2Lm9Pz4w'"},
      {"pair-assignment", "password: Optional[str] = \"Zq8vN2xR7tLp4w\""},
  };
  for (const auto& [rule, text] : pairs) {
    EXPECT_TRUE(rule_finds_secret(rule, text)) << rule << ": " << text;
    EXPECT_EQ(secret_family(text), secret_family_whole_text(text)) << text;
  }
}

// The entropy rule: prose may introduce a shorter value, a bare one must be
// long, hold a digit and look random; plain words never do.
TEST(RedactSecrets, EntropyRuleTellsRandomValuesFromWords) {
  EXPECT_TRUE(looks_random("sunshine99", true));
  EXPECT_TRUE(looks_random("Tr0ub4dor&3", true));
  EXPECT_FALSE(looks_random("sunshine99", false));
  EXPECT_TRUE(looks_random("9f86d081884c7d659a2feaa0c55ad015", false));
  for (const char* word : {"choose", "refreshed", "northwest-by-north", "automatically", "aaaaaaaa1",
                           "12345678", "<your-token>", "https://example.com/x1", "/usr/local/bin/x1"}) {
    EXPECT_FALSE(looks_random(word, true)) << word;
  }
}

}  // namespace
}  // namespace penlore
