// The credential forms that must never be kept or logged in the clear, each
// with what masking leaves of it, and near misses that must stay as they
// are. Shared by the masking test and the clipboard watcher's filter test,
// which must agree: one detector serves both.
#pragma once

#include <string>
#include <vector>

namespace penlore::testing {

struct SecretForm {
  std::string text;
  std::string masked;  // equal to `text` for a near miss (written empty)
};

inline std::vector<SecretForm> secret_forms() {
  const std::string b64 = "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW";
  const std::string alnum40 = "aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dF3hJ5kL7n";
  std::vector<SecretForm> forms = {
      // Private key blocks, whole, with what stands around them.
      {"-----BEGIN OPENSSH PRIVATE KEY-----\n" + b64 + "\n" + b64 +
           "\n-----END OPENSSH PRIVATE KEY-----\n",
       "***PRIVATE_KEY***\n"},
      {"key:\n-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n\n" + b64 +
           "\n-----END RSA PRIVATE KEY-----\nafter",
       "key:\n***PRIVATE_KEY***\nafter"},
      {"-----BEGIN PRIVATE KEY-----\r\n" + b64 + "\r\n-----END PRIVATE KEY-----",
       "***PRIVATE_KEY***"},
      {"-----BEGIN EC PRIVATE KEY-----\n" + b64 + "\n", "***PRIVATE_KEY***"},  // cut short
      {"-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBF" + b64 +
           "\n-----END PGP PRIVATE KEY BLOCK-----",
       "***PRIVATE_KEY***"},
      // Credentials in URLs of any scheme.
      {"postgres://admin:PgPassw0rd42@db.internal:5432/app",
       "postgres://***:***@db.internal:5432/app"},
      {"DATABASE_URL=mysql://root:s3cr3t@127.0.0.1/db", "DATABASE_URL=mysql://***:***@127.0.0.1/db"},
      {"redis://:hunter2hunter2@cache:6379/0", "redis://***:***@cache:6379/0"},
      {"amqps://guest:guest@rabbit/vhost", "amqps://***:***@rabbit/vhost"},
      {"mongodb+srv://app:pw0rd@cluster0.example.net/test",
       "mongodb+srv://***:***@cluster0.example.net/test"},
      // Keys and tokens.
      {"key=AIzaSyD-9tSrke72PouQMnMX-a7eZSW0jkFMBWY", "key=***GOOGLE_API_KEY***"},
      {"AKIAIOSFODNN7EXAMPLE", "***AWS_ACCESS_KEY***"},
      {"role AROAJ2UCCR6DPCEXAMPL", "role ***AWS_ACCESS_KEY***"},
      {"xoxb-123456789012-1234567890123-AbCdEfGhIjKlMnOpQrStUvWx", "***SLACK_TOKEN***"},
      {"xapp-1-A0123456789-1234567890123-abcdef0123456789", "***SLACK_TOKEN***"},
      {"https://hooks.slack.com/services/T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX",
       "https://hooks.slack.com/***"},
      {"sk_live_51H8abcDEFghiJKLmnoPQRstu", "***STRIPE_KEY***"},
      {"rk_test_4eC39HqLyjWDarjtT1zdp7dc", "***STRIPE_KEY***"},
      {"whsec_" + alnum40.substr(0, 32), "***STRIPE_KEY***"},
      {"//registry.npmjs.org/:_authToken=npm_" + alnum40.substr(0, 36),
       "//registry.npmjs.org/:_authToken=***"},
      {"NPM_TOKEN npm_" + alnum40.substr(0, 36), "NPM_TOKEN ***NPM_TOKEN***"},
      {"glpat-" + alnum40.substr(0, 20), "***GITLAB_TOKEN***"},
      {"gldt-" + alnum40.substr(0, 24), "***GITLAB_TOKEN***"},
      {"glrt-" + alnum40.substr(0, 24), "***GITLAB_TOKEN***"},
      {"GR1348941" + alnum40.substr(0, 20), "***GITLAB_TOKEN***"},
      {"ghp_" + alnum40, "***GITHUB_TOKEN***"},  // 40 characters: no tail left
      {"ghp_" + alnum40.substr(0, 36), "***GITHUB_TOKEN***"},
      {"github_pat_11ABCDEFG0123456789_abcdefghijklmnopqrstuvwxyz", "***GITHUB_TOKEN***"},
      {"sk-proj-" + alnum40, "***API_KEY***"},
      {"sk-ant-api03-" + alnum40 + "-AA", "***API_KEY***"},
      {"sk-or-v1-0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
       "***API_KEY***"},
      {"hf_" + alnum40.substr(0, 34), "***API_KEY***"},
      {"gsk_" + alnum40 + "abcdefghijkl", "***API_KEY***"},
      {"xai-" + alnum40 + alnum40, "***API_KEY***"},
      {"r8_" + alnum40.substr(0, 37), "***API_KEY***"},
      {"pplx-" + alnum40 + "abcdefgh", "***API_KEY***"},
      {"jwt eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0."
       "dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U end",
       "jwt ***JWT*** end"},

      // Near misses: public halves, certificates, addresses without a
      // password, short or public prefixes, prose.
      {"-----BEGIN PUBLIC KEY-----\n" + b64 + "\n-----END PUBLIC KEY-----", ""},
      {"-----BEGIN CERTIFICATE-----\n" + b64 + "\n-----END CERTIFICATE-----", ""},
      {"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGmn8uPpmxBPdkJtfRtxsxJ1pRUE penlore@host", ""},
      {"https://github.com/penlore/penlore.git and git@github.com:a/b.git", ""},
      {"ssh://git@example.com:2222/srv/repo.git", ""},
      {"ws://localhost:8080/path@v2 and mailto:someone@example.com", ""},
      {"postgres://db.internal:5432/app", ""},
      {"AIzaShort and AKIA1234 and ASIA", ""},
      {"pk_live_51H8abcDEFghiJKLmnoPQRstu (publishable)", ""},
      {"sk_live_ and npm_install and hf_hub and gsk_x", ""},
      {"eyJhbGciOiJIUzI1NiJ9 alone", ""},
      {"xoxz-123456789012 and ghp_short", ""},
      {"The private key stays on your machine; BEGIN PRIVATE KEY is a marker.", ""},
  };
  for (SecretForm& form : forms) {
    if (form.masked.empty()) form.masked = form.text;
  }
  return forms;
}

}  // namespace penlore::testing
