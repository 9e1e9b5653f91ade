// The credential forms that must never be kept or logged in the clear, each
// with what masking leaves of it, and near misses that must stay as they
// are. Shared by the masking test and the clipboard watcher's filter test,
// which must agree: one detector serves both.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace penlore::testing {

struct SecretForm {
  std::string text;
  // What masking leaves of it: equal to `text` for a near miss (written
  // empty); empty for a secret whose masking is checked by `hidden` alone.
  std::string masked;
  // The part no masked text may show.
  std::string hidden = {};
  bool secret = true;
};

// A secret form checked by what masking must hide, not by its exact result.
inline SecretForm hiding(std::string text, std::string hidden) {
  return SecretForm{std::move(text), "", std::move(hidden), true};
}

inline std::vector<SecretForm> secret_forms() {
  const std::string b64 = "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW";
  const std::string alnum40 = "aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dF3hJ5kL7n";
  const std::string hex40 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b";
  const std::string hex64 = hex40 + "2b0b822cd15d6c15b0f00a08";
  // A public key's body: never a secret, whatever its armour.
  const std::string public_b64 = "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gunVTLw7onLRnrq0";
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
      {"-----BEGIN PUBLIC KEY-----\n" + public_b64 + "\n-----END PUBLIC KEY-----", ""},
      {"-----BEGIN CERTIFICATE-----\nMIIDdzCCAl+gAwIBAgIEAgAAuTANBgkqhkiG9w0BAQUFADBaMQswCQYDVQQGEwJJRTESMBAGA1UEChMJQmFsdGltb3JlMRMw\n-----END CERTIFICATE-----", ""},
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
    if (form.masked.empty() && form.hidden.empty()) {
      form.masked = form.text;
      form.secret = false;
    }
  }
  const std::vector<SecretForm> more = {
      // Private keys in other armours, and a key's body without its armour.
      hiding("PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: me@laptop\n"
             "Public-Lines: 2\nAAAAC3NzaC1lZDI1NTE5AAAAIOa3\nPrivate-Lines: 1\n"
             "AAAAIJ8vQ2mR7sXkW3pL0zT9yN4cF6hU1gE5bD8aK2jVqMi\nPrivate-MAC: " + hex64 + "\n",
             "AAAAIJ8vQ2mR7sXkW3pL0zT9yN4cF6hU1gE5bD8aK2jVqMi"),
      hiding("---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\nComment: \"rsa-key\"\nP2/56wAAA+wAAAA3aWYtbW9kbntzaWdue3JzYS1wa2NzMS1zaGExfSxlbmNyeXB0e3JzYS1wa2NzMXYyLW9hZXB9fQ\n---- END SSH2 ENCRYPTED PRIVATE KEY ----",
             "P2/56wAAA+wAAAA3aWYtbW9kbntzaWdue3JzYS1wa2NzMS1zaGExfSxl"),
      hiding("[Interface]\nAddress = 10.0.0.2/32\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\nListenPort = 51820",
             "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk"),
      hiding("[Peer]\nPresharedKey = FpCyhws9cxwWoV4xELtfJvjJN+zQVRPISllRWgeopVE=",
             "FpCyhws9cxwWoV4xELtfJvjJN+zQVRPISllRWgeopVE"),
      hiding("# created: 2024-05-01\nAGE-SECRET-KEY-1QQPHW5WJ6HGCNL7Z0X4VEQJ2U7N5XM9TYQ8E0SGKD3CZ6RLFXVW2SJ7A3YH",
             "QQPHW5WJ6HGCNL7Z0X4VEQJ2U7N5XM9TYQ8E0SGKD3CZ6RLFXVW2SJ7A3YH"),
      hiding("users:\n- name: admin\n  user:\n    client-certificate-data: LS0tLS1CRUdJTg==\n"
             "    client-key-data: LS0tLS1CRUdJTiBSU0EgUFJJVkFURSBLRVktLS0tLQpNSUlFb3dJQkFBS0NBUUVB",
             "LS0tLS1CRUdJTiBSU0EgUFJJVkFURSBLRVktLS0tLQpNSUlFb3dJQkFBS0NBUUVB"),
      hiding("MIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gunVTLw7onLRnrq0\n"
             "/IzW7yWR7QkrmBL7jTKEn5u+qKhbwKfBstIs+bMY2Zkp18gnTxKLxoS2tFczGkPLPgizskuemMghRniWaoLcyeh",
             "u1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gunVTLw7onLRnrq0"),
      hiding("MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7VJTUt9Us8cKjMzEfYyjiWA4R4/M2bS1GB4t7NXp98C3SC6dVMPDu",
             "AoIBAQC7VJTUt9Us8cKjMzEfYyjiWA4R4"),
      hiding("MHcCAQEEIIrYSSNQFaA2Hwf1duRSxKtLYX5CB04fSeQ6tF1aY/PuoAoGCCqGSM49AwEHoUQDQgAE",
             "IIrYSSNQFaA2Hwf1duRSxKtLYX5CB04fSeQ6tF1aY"),
      hiding("b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZWQyNTUxOQAAACDq",
             "AAAAMwAAAAtzc2gtZWQyNTUxOQAAACDq"),
      // Cloud and vault.
      hiding("[default]\naws_access_key_id = ASIAXYZ\naws_session_token = IQoJb3JpZ2luX2VjEHYaCXVzLWVhc3QtMSJHMEUCIQDuzT0Kq5e9w5yDqKj",
             "IQoJb3JpZ2luX2VjEHYaCXVzLWVhc3QtMSJHMEUCIQDuzT0Kq5e9w5yDqKj"),
      hiding("export AWS_SESSION_TOKEN=FwoGZXIvYXdzEBYaDHqa0AP1Rr7Xy+LdJCKrAUX3m8", "FwoGZXIvYXdzEBYaDHqa0AP1Rr7Xy"),
      hiding("\"client_secret\": \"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\"", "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"),
      hiding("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", "1a2B3c4D5e6F7g8H9i0JkLmNoPqR"),
      hiding("access token ya29.a0AfH6SMBx3kLm9Qr2Tz7Wv5Yp1Nc8Jd4Hf6Gs0Ek", "a0AfH6SMBx3kLm9Qr2Tz7Wv5Yp1Nc8Jd4Hf6Gs0Ek"),
      hiding("refresh 1//0gLk3mQ9rT2vW5xY8zA1bC4dE7fG0hJ3kL6mN9pQ", "0gLk3mQ9rT2vW5xY8zA1bC4dE7fG0hJ3kL6mN9pQ"),
      hiding("DefaultEndpointsProtocol=https;AccountName=penlore;AccountKey=Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw==;EndpointSuffix=core.windows.net",
             "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6"),
      hiding("https://penlore.blob.core.windows.net/c/f.txt?sv=2022-11-02&ss=b&srt=o&sp=r&se=2025-01-01T00:00:00Z&sig=Zx3%2BkLm9Qr2Tz7Wv5Yp1Nc8Jd4Hf6Gs0Ek%3D",
             "Zx3%2BkLm9Qr2Tz7Wv5Yp1Nc8Jd4Hf6Gs0Ek"),
      hiding("Endpoint=sb://ns.servicebus.windows.net/;SharedAccessKeyName=Root;SharedAccessKey=k3Lm9Qr2Tz7Wv5Yp1Nc8Jd4Hf6Gs0EkAbCdEfGh12=",
             "k3Lm9Qr2Tz7Wv5Yp1Nc8Jd4Hf6Gs0Ek"),
      hiding("AZURE_CLIENT_SECRET=Xk98Q~aBcDeFgHiJkLmNoPqRsTuVwXyZ0123456", "aBcDeFgHiJkLmNoPqRsTuVwXyZ0123456"),
      hiding("value: Xk98Q~aBcDeFgHiJkLmNoPqRsTuVwXyZ0123456", "aBcDeFgHiJkLmNoPqRsTuVwXyZ0123456"),
      hiding("LTAI5tFzq8PkW3xY9vB2nM7c  Qx7Lm2Nk9Pw4Rt6Yv8Zb1Cd3Ef5Gh0", "Qx7Lm2Nk9Pw4Rt6Yv8Zb1Cd3Ef5Gh0"),
      hiding("dop_v1_" + hex64, hex64),
      hiding("VAULT_TOKEN hvs.CAESIJ8vQ2mR7sXkW3pL0zT9yN4cF6hU1gE5bD8aK2jVqMi", "CAESIJ8vQ2mR7sXkW3pL0zT9yN4cF6hU1gE5bD8aK2jVqMi"),
      // Chat, mail and registries.
      hiding("bot token MTA4NzY1NDMyMTA5ODc2NTQzMg.GhIjKl.AbCdEfGhIjKlMnOpQrStUvWxYz0123456789ab",
             "GhIjKl.AbCdEfGhIjKlMnOpQrStUvWxYz0123456789ab"),
      hiding("https://discord.com/api/webhooks/1087654321098765432/AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_AbCdEfGhIjKlMnOpQrStUvWxYz0123",
             "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_"),
      hiding("TELEGRAM 5432109876:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw0", "AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw0"),
      hiding("https://penlore.webhook.office.com/webhookb2/4f1c-9a/IncomingWebhook/8e2b1a/7d3c-44",
             "IncomingWebhook/8e2b1a"),
      hiding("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", "TwL2iGABf9DHoTf-09kqeF8tAmbihYzrnopKc"),
      hiding("ATBB3sR9xL7mQ2vN8kP4wT6yZ1cF5hJ0gD3bA9eC", "3sR9xL7mQ2vN8kP4wT6yZ1cF5hJ0gD3bA9eC"),
      hiding("github.com:\n    user: penlore\n    oauth_token: gho_" + alnum40.substr(0, 36), alnum40.substr(0, 36)),
      hiding("hosts:\n  git.example.org:\n    token: " + hex40, hex40),
      hiding("password = pypi-AgEIcHlwaS5vcmcCJGI4YjI3ZjE0LTk3ZDAtNGQ3MS05YzVmLTMxNTE4NzcxYzRkNQACKlszLCJ",
             "AgEIcHlwaS5vcmcCJGI4YjI3ZjE0LTk3ZDAtNGQ3MS05YzVm"),
      hiding("docker login -u me --password-stdin <<< dckr_pat_2b3e36beeb386dfdaacb9b46004", "2b3e36beeb386dfdaacb9b46004"),
      hiding("{\"auths\": {\"https://index.docker.io/v1/\": {\"auth\": \"cGVubG9yZTpzM2NyM3RQYXNz\"}}}",
             "cGVubG9yZTpzM2NyM3RQYXNz"),
      hiding("SHOPIFY shpat_" + hex40.substr(0, 32), hex40.substr(0, 32)),
      hiding("mailgun key-" + hex40.substr(0, 32), hex40.substr(0, 32)),
      // Connection strings and passwords on a command line.
      hiding("Server=db;Database=app;User Id=sa;Password=Str0ng!Passw0rd;", "Str0ng!Passw0rd"),
      hiding("jdbc:postgresql://db:5432/app?user=app&password=Pg7xQ2mZ9k", "Pg7xQ2mZ9k"),
      hiding("mysql -u root -pS3cr3tPa55 -h 127.0.0.1 app", "S3cr3tPa55"),
      hiding("curl -u admin:Adm1nPa55w0rd https://api.internal/v1", "Adm1nPa55w0rd"),
      // Credential files.
      hiding("machine api.github.com login penlore password 0p3nS3sam3xyz", "0p3nS3sam3xyz"),
      hiding("machine git.example.org\n  login alice\n  password Al1ceW0nderland\n\nmachine other.org\n  login bob\n  password B0bBuild3r!",
             "Al1ceW0nderland"),
      hiding("machine git.example.org\n  login alice\n  password Al1ceW0nderland\n\nmachine other.org\n  login bob\n  password B0bBuild3r!",
             "B0bBuild3r!"),
      hiding("localhost:5432:app:penlore:Pg9pass!word", "Pg9pass!word"),
      hiding("db.internal:*:*:admin:N0tT0day2024", "N0tT0day2024"),
      hiding("https://penlore:ghs_" + alnum40.substr(0, 36) + "@github.com", alnum40.substr(0, 36)),
      // Name and value pairs.
      hiding("PASSWORD = 'Sup3r-S3cret-Value'", "Sup3r-S3cret-Value"),
      hiding("DB_PASS=hunter2hunter2", "hunter2hunter2"),
      hiding("passwd=correcthorsebattery", "correcthorsebattery"),
      hiding("client_secret: 8f7e6d5c4b3a29180f1e2d3c", "8f7e6d5c4b3a29180f1e2d3c"),
      hiding("api_key: " + hex40.substr(0, 32), hex40.substr(0, 32)),
      hiding("secret = 'c2VjcmV0LXZhbHVlLWluLWJhc2U2NA=='", "c2VjcmV0LXZhbHVlLWluLWJhc2U2NA"),
      hiding("SECRET_KEY = 'django-insecure-3x!k9#m2@p7q'", "django-insecure-3x!k9#m2@p7q"),
      hiding("SECRET_KEY_BASE=a8f5f167f44f4964e6c998dee827110c", "a8f5f167f44f4964e6c998dee827110c"),
      hiding("\"clientSecret\": \"s3cr3t value with spaces\"", "s3cr3t value with spaces"),
      hiding("dbPassword: Tr0ub4dor&3", "Tr0ub4dor&3"),
      hiding("--db-password=Qwerty!2345", "Qwerty!2345"),
      hiding("private_key: nX4q9Lm2Zk7Pw3Rt", "nX4q9Lm2Zk7Pw3Rt"),
      hiding("_auth=cGVubG9yZTpzM2NyM3Q=", "cGVubG9yZTpzM2NyM3Q"),
      // A random value that prose introduces as a secret.
      hiding("token " + hex40, hex40),
      hiding("the wifi password is Tr0ub4dor&3 for the guests", "Tr0ub4dor&3"),
      hiding("the wifi password is sunshine99", "sunshine99"),
      hiding("Here is the API token for staging: 7Hq2Lm9Zx4Kp8Wn3Rt6Yv1", "7Hq2Lm9Zx4Kp8Wn3Rt6Yv1"),
      hiding("My passphrase - w4ter-Fall-Ocean-88", "w4ter-Fall-Ocean-88"),
      hiding("the new secret was Xb7#pL2q!", "Xb7#pL2q!"),

      // Ordinary texts that look like secrets.
      {"550e8400-e29b-41d4-a716-446655440000", "", "", false},
      {"commit " + hex40 + "\nAuthor: Tester <tester@example.invalid>", "", "", false},
      {"sha256: " + hex64 + "  penlore.deb", "", "", false},
      {"checksum=" + hex40.substr(0, 32) + " (md5)", "", "", false},
      {"ssh-rsa " + public_b64 + " penlore@host", "", "", false},
      {"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==", "", "", false},
      {"https://www.example.com/search?q=penlore+secret+detector&utm_source=newsletter&utm_medium=email&utm_campaign=2024-05&ref=" + hex40, "", "", false},
      {"Send the header Authorization: Bearer <your-token> with every request", "", "", false},
      {"Authorization: Bearer $TOKEN", "", "", false},
      {"X-API-Key: YOUR_API_KEY", "", "", false},
      {"Step 3 of 5 - Password: choose at least 12 characters", "", "", false},
      {"Enter your password: ********", "", "", false},
      // Masked as every `password=` value of a git message is, but no secret.
      {"DB_PASSWORD=${DB_PASSWORD}", "DB_PASSWORD=***", "", false},
      {"api_key: <your api key>", "", "", false},
      {"client_secret: changeme-please", "", "", false},
      {"token_type: bearer\nexpires_in: 3600", "", "", false},
      {"secretName: penlore-tls-certificate", "", "", false},
      {"max_tokens=4096 and tokenizer=sentencepiece", "", "", false},
      {"The token is refreshed automatically every hour.", "", "", false},
      {"https://john@bitbucket.org/team/repo.git", "https://***@bitbucket.org/team/repo.git", "", false},
      {"compass: northwest-by-north", "", "", false},
      {"12:30:45:00:ok-time-stamp", "", "", false},
  };
  for (SecretForm form : more) {
    if (!form.secret && form.masked.empty()) form.masked = form.text;
    forms.push_back(std::move(form));
  }
  return forms;
}

}  // namespace penlore::testing
