// The credential forms that must never be kept or logged in the clear, each
// with what masking leaves of it, and near misses that must stay as they
// are. Shared by the masking test and the clipboard watcher's filter test,
// which must agree: one detector serves both.
//
// Every rule of the detector (secrets/secret_rules.h) brings its own examples
// both ways, which the table takes in; the texts seen stored or left out of
// the history, each copied alone, have a row each, and a row that names a
// rule is found by that rule alone. Secrets are made up (`fake`): no
// service issued any of them.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zlib.h>

#include "secrets/secret_rules.h"
#include "utils/base64.h"

namespace penlore::testing {

struct SecretForm {
  std::string text;
  // What masking leaves of it: equal to `text` for a near miss (written
  // empty); empty for a secret whose masking is checked by `hidden` alone.
  std::string masked;
  // The part no masked text may show.
  std::string hidden = {};
  bool secret = true;
  // The rule that refuses the text on its own, or whose look-alike it is.
  std::string rule = {};
};

// A secret form checked by what masking must hide, not by its exact result.
inline SecretForm hiding(std::string text, std::string hidden, std::string rule = {}) {
  return SecretForm{std::move(text), "", std::move(hidden), true, std::move(rule)};
}

// A text the rule `rule` alone refuses; `hidden` must not survive masking.
inline SecretForm refused(std::string rule, std::string text, std::string hidden) {
  return SecretForm{std::move(text), "", std::move(hidden), true, std::move(rule)};
}

// A look-alike of the rule's secrets that is kept; masking leaves `masked`
// (the text itself when empty).
inline SecretForm kept(std::string rule, std::string text, std::string masked = {}) {
  SecretForm form{std::move(text), std::move(masked), "", false, std::move(rule)};
  if (form.masked.empty()) form.masked = form.text;
  return form;
}

// `length` characters of `alphabet` in a fixed pseudo-random order.
inline std::string fake(std::string_view alphabet, size_t length, std::uint64_t seed) {
  std::string out;
  std::uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1);
  for (size_t i = 0; i < length; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    out += alphabet[(state >> 33) % alphabet.size()];
  }
  return out;
}

inline constexpr std::string_view kHex = "0123456789abcdef";
inline constexpr std::string_view kAlnum =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::string_view kUrlSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
inline constexpr std::string_view kUpperAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
inline constexpr std::string_view kLowerAlnum = "abcdefghijklmnopqrstuvwxyz0123456789";

inline constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

inline std::string hex(size_t length, std::uint64_t seed) { return fake(kHex, length, seed); }
inline std::string alnum(size_t length, std::uint64_t seed) { return fake(kAlnum, length, seed); }
inline std::string url_safe(size_t length, std::uint64_t seed) {
  // Ends in a letter, so that a token cut at its last character is not
  // taken for one that goes on.
  return fake(kUrlSafe, length - 1, seed) + "Q";
}
inline std::string upper_alnum(size_t length, std::uint64_t seed) {
  return fake(kUpperAlnum, length, seed);
}
inline std::string lower_alnum(size_t length, std::uint64_t seed) {
  return fake(kLowerAlnum, length, seed);
}

// URL-safe base64 ('-' and '_'), without padding.
inline std::string url_safe_base64(std::string_view bytes) {
  std::string text = encode_base64(bytes);
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

// The body of a key block: `lines` lines of 64 base64 characters, each
// ended by `line_break` (a real one or an escaped one), the first starting
// as every key of its kind does.
inline std::string key_body(std::string_view start, size_t lines, std::string_view line_break, std::uint64_t seed) {
  std::string body;
  for (size_t line = 0; line < lines; ++line) {
    body += line == 0 ? std::string(start) + fake(kBase64, 64 - start.size(), seed) : fake(kBase64, 64, seed + line);
    body += line_break;
  }
  return body;
}

// The texts seen stored and pushed although they hold a secret, and seen
// left out of the history although they are ordinary; each copied alone.
inline std::vector<SecretForm> seen_forms() {
  // The same pair in every syntax.
  const std::string dd = "xcjga96cfu6vsdko4y4a8rcyblfbnb6iamtiulg1";
  const std::string value = alnum(24, 1);
  std::vector<SecretForm> forms = {
      refused("pair-assignment", "datadogToken = \"" + dd + "\"", dd),
      refused("pair-assignment", "DATADOG_TOKEN ?= \"" + dd + "\"", dd),
      refused("pair-assignment", "DATADOG_TOKEN ::= \"" + dd + "\"", dd),
      refused("pair-assignment", "DATADOG_TOKEN :::= \"" + dd + "\"", dd),
      refused("pair-xml-element", "<datadogToken>" + dd + "</datadogToken>", dd),
      refused("pair-assignment", "var datadogToken string = \"" + dd + "\"", dd),
      refused("pair-assignment", "datadogToken := `" + dd + "`", dd),
      refused("pair-assignment", "$datadogToken .= \"" + dd + "\";", dd),
      refused("pair-argument", "System.setProperty(\"DATADOG_TOKEN\", \"" + dd + "\");", dd),
      refused("pair-arrow", "\"datadogToken\" => \"" + dd + "\",", dd),
      refused("pair-comparison", "if (api_key == \"" + value + "\") {", value),
      refused("pair-spaced", "password \"" + value + "\";", value),
      refused("pair-call", "std::string secret(\"" + value + "\");", value),
      refused("pair-assignment", "SOFTLAYERAPIKEY=" + value, value),
      refused("pair-assignment", "ibm_cloud_iamapikey=" + value, value),
      refused("pair-assignment", "cloudant_pw='" + value + "'", value),
      // Tokens with their provider's prefix, alone.
      refused("planetscale-token", "pscale_pw_" + url_safe(43, 2), url_safe(43, 2)),
      refused("planetscale-token", "pscale_tkn_" + url_safe(43, 3), url_safe(43, 3)),
      refused("planetscale-token", "pscale_oauth_" + url_safe(43, 4), url_safe(43, 4)),
      refused("sourcegraph-token", "sgp_" + hex(16, 5) + "_" + hex(40, 6), hex(40, 6)),
      refused("flyio-token", "fo1_" + url_safe(43, 7), url_safe(43, 7)),
      refused("flyio-token", "FlyV1 fm2_" + alnum(120, 8), alnum(120, 8)),
      refused("harness-token", "pat." + url_safe(22, 9) + "." + alnum(24, 10) + "." + alnum(20, 11),
              alnum(20, 11)),
      refused("harness-token", "sat." + url_safe(22, 12) + "." + alnum(24, 13) + "." + alnum(20, 14),
              alnum(20, 14)),
      refused("heroku-token", "HRKU-AA" + url_safe(58, 15), url_safe(58, 15)),
      refused("onepassword-secret-key",
              "A3-" + upper_alnum(6, 16) + "-" + upper_alnum(6, 17) + "-" + upper_alnum(5, 18) + "-" +
                  upper_alnum(5, 19) + "-" + upper_alnum(5, 20) + "-" + upper_alnum(5, 21),
              upper_alnum(6, 17)),
      refused("pulumi-token", "pul-" + hex(40, 22), hex(40, 22)),
      refused("rubygems-key", "rubygems_" + hex(48, 23), hex(48, 23)),
      refused("scalingo-token", "tk-us-" + url_safe(48, 24), url_safe(48, 24)),
      refused("brevo-key", "xkeysib-" + hex(64, 25) + "-" + alnum(16, 26), hex(64, 25)),
      refused("sentry-user-token", "sntryu_" + hex(64, 27), hex(64, 27)),
      refused("square-token", "sq0atp-" + url_safe(22, 28), url_safe(22, 28)),
      refused("square-token", "sq0csp-" + url_safe(43, 29), url_safe(43, 29)),
      refused("twilio-api-key", "SK" + hex(32, 30), hex(32, 30)),
      refused("grafana-cloud-token", "glc_" + alnum(80, 31), alnum(80, 31)),
      refused("grafana-api-key", "eyJrIjoi" + alnum(60, 32) + "==", alnum(60, 32)),
      refused("dynatrace-token", "dt0c01." + upper_alnum(24, 33) + "." + upper_alnum(64, 34),
              upper_alnum(64, 34)),
      refused("flutterwave-key", "FLWSECK_TEST-" + hex(32, 35) + "-X", hex(32, 35)),
      refused("clojars-token", "CLOJARS_" + lower_alnum(60, 36), lower_alnum(60, 36)),
      refused("cloudflare-origin-ca-key", "v1.0-" + hex(24, 37) + "-" + hex(146, 38), hex(146, 38)),
      refused("openshift-token", "sha256~" + url_safe(43, 39), url_safe(43, 39)),
      refused("infracost-key", "ico-" + alnum(32, 40), alnum(32, 40)),
      refused("huggingface-org-token", "api_org_" + alnum(34, 41), alnum(34, 41)),
      refused("bedrock-api-key", "bedrock-api-key-" + alnum(120, 42) + "=", alnum(120, 42)),
      refused("bedrock-api-key", "ABSKQmVkcm9ja0FQSUtleS" + alnum(100, 43), alnum(100, 43)),
      refused("stripe-secret-key", "rk_prod_" + alnum(24, 44), alnum(24, 44)),
      refused("stripe-secret-key", "sk_prod_" + alnum(24, 45), alnum(24, 45)),
      refused("discord-bot-token",
              "MTI3NjU0MzIxMDk4NzY1NDMyMQ.G" + url_safe(5, 46) + "." + fake(kUrlSafe, 37, 47) + "-",
              fake(kUrlSafe, 37, 47)),
      refused("telegram-bot-token", "12345678:AA" + fake(kUrlSafe, 32, 48) + "-",
              fake(kUrlSafe, 32, 48)),
      // Manifests, configuration files and command lines.
      refused("kubernetes-secret-data",
              "apiVersion: v1\ndata:\n  password: cE9zdGdyZXMtcHJvZC0yMDI0IQ==\n  username: YWRtaW4=\n"
              "kind: Secret\nmetadata:\n  name: db\ntype: Opaque\n",
              "cE9zdGdyZXMtcHJvZC0yMDI0IQ"),
      refused("pair-key-value", "<add key=\"ClearTextPassword\" value=\"" + value + "\" />", value),
      refused("curl-user-password", "curl -u deploy:" + value + " https://api.example.com/v1", value),
      refused("curl-user-password", "curl --user deploy:" + value + " https://api.example.com/v1",
              value),

      // Ordinary code, documentation and placeholders.
      kept("pair-assignment", "password = request.form.get(\"password\")"),
      kept("pair-assignment", "const token = localStorage.getItem(\"authToken\");"),
      kept("pair-assignment", "api_key = settings.API_KEY  # read from the environment"),
      kept("pair-colon", "def login(username: str, password: Optional[str] = None) -> Session:"),
      kept("pair-assignment", "self.token = token_provider.refresh()"),
      kept("pair-assignment", "administrator_login_password = var.db_password"),
      kept("curl-user-password", "curl -u username:token https://api.github.com/user",
           "curl -u username:*** https://api.github.com/user"),
      kept("slack-token", "<img src=\"https://cdn.example.com/cards/xoxo-valentine-hearts-2024.png\">"),
      kept("huggingface-token", "from transformers.utils import hf_PreTrainedTokenizerFastDownloader"),
      kept("github-classic-token", "export GITHUB_TOKEN=ghp_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
           "export GITHUB_TOKEN=***"),
      kept("aws-access-key-id", "AKIAXXXXXXXXXXXXXXXX is the shape of a key id"),
      kept("slack-token", "xoxb-xxxxxxxxxxxx-xxxxxxxxxxxxx-xxxxxxxxxxxxxxxxxxxxxxxx"),

      // A password after its name, unquoted: digits that end it are its own,
      // not a name's count.
      refused("pair-assignment", "password = MySecretPass123!", "MySecretPass123"),
      refused("pair-assignment", "password = MySecretPass123", "MySecretPass123"),
      refused("pair-assignment", "DB_PASSWORD = MySecretPass123!", "MySecretPass123"),
      refused("pair-assignment", "password = CorrectHorse42", "CorrectHorse42"),
      refused("pair-assignment", "password = Hunter2Hunter2", "Hunter2Hunter2"),
      refused("pair-assignment", "smtp_password = BlueOcean77", "BlueOcean77"),
      // A phrase after a password's name that tells nothing is a passphrase.
      refused("pair-assignment", "someotherpassword = \"doesnt start right\"", "doesnt start right"),
      // A setting commented out still writes its value out; a quoted value
      // is a string, never code.
      refused("query-secret", "# export COMMENTED_API_TOKEN=\"YXNkZmZmZmZm_HARDcoded\"", "YXNkZmZmZmZm_HARDcoded"),
      refused("pair-assignment", "# REDIS_PASS=lighthouse", "lighthouse"),
      // A parameter of a URL's query is data, whatever it reads as.
      refused("query-secret", "https://feeds.example.org/v1/items?access_token=kQmRbTxWvLpN.HzKq7RLm9PZ4WRtY&page=2",
              "kQmRbTxWvLpN.HzKq7RLm9PZ4WRtY"),
      // Slack tokens of numbers alone.
      refused("slack-token", "xoxb-40581137592-81733509662217", "81733509662217"),
      refused("slack-token", "SLACK_BOT xoxa-" + std::to_string(52817350642ull) + "-" + std::to_string(970416382154ull),
              std::to_string(970416382154ull)),
      kept("slack-token", "\"token1\": \"xoxp-1234567890\""),
      // An instruction, a call or a message cut at its line's end where a
      // value goes; a message the name stands in, closed inside the value.
      kept("pair-colon", "  S3_ARCHIVE_ACCESS_KEY: \"Get this from elsewhere\""),
      kept("password-colon", "DB_PASSWORD: \"Ask the ops team\"", "DB_PASSWORD: ***"),
      kept("pair-colon", "API_TOKEN: \"Contact the platform team\""),
      kept("password-colon", "    MYSQL_PASSWORD: \"ask Dana for it\"", "    MYSQL_PASSWORD: ***"),
      kept("pair-assignment", "variable_password8 = \"obj.aFunctionCall()\";"),
      kept("pair-assignment", "client_secret = \"config.getSecret()\""),
      kept("pair-assignment", "export DANGER_GITHUB_API_TOKEN=\"invalid ending",
           "export DANGER_GITHUB_API_TOKEN=*** ending"),
      kept("pair-assignment", "export DEPLOY_TOKEN=\"not set yet", "export DEPLOY_TOKEN=*** set yet"),
      kept("pair-assignment", "+ \", clientSecret='\" + this.clientSecret + '\\''"),
      kept("pair-assignment", "        + \", accessToken='\" + this.accessToken + '\\'' +",
           "        + \", accessToken=*** + this.accessToken + '\\'' +"),
      kept("pair-assignment", "sb.append(\", secretKey='\").append(settings.secretKey).append('\\'');"),
      // The digits and letters in their order: an example's filler.
      kept("pair-colon", "\"token2\": \"1234567890abcdef\""),
      kept("json-secret-value", "\"api_token\": \"0123456789abcdefghij\"", "\"api_token\": \"***\""),
      // A deployment template's reference, in JSON and XML as in YAML.
      kept("pair-colon", "    \"MasterUserPassword\": \"!Ref 'MasterUserPassword'\",",
           "    \"MasterUserPassword\": \"***\","),
      kept("pair-xml-element", "    <MasterUserPassword>!Ref 'MasterUserPassword'</MasterUserPassword>"),
      kept("pair-colon", "\"AdminPassword\": \"!ImportValue SharedAdminPassword\",", "\"AdminPassword\": \"***\","),
      // A public JSON Web Key: an EC key's point (RFC 7515's example) or an
      // RSA key's numbers.
      kept("token-shaped-word",
           "{\"kty\":\"EC\",\n \"crv\":\"P-256\",\n \"x\":\"f83OJ3D2xF1Bg8vub9tLe1gHMzV76e8Tus9uPHvRVEU\",\n"
           " \"y\":\"x_FEzRu9m36HLN_tue659LNpXW6pCyStikYjKIWI5a0\"\n}"),
      kept("token-shaped-word", "{\"kty\": \"RSA\", \"e\": \"AQAB\", \"n\": \"u_" + url_safe(340, 580) + "\"}"),
      refused("jwk-private-key", "{\"kty\":\"OKP\",\"crv\":\"Ed25519\",\"x\":\"" + url_safe(43, 581) + "\",\"d\":\"" +
                                     url_safe(43, 582) + "\"}",
              url_safe(43, 582)),
      refused("jwk-private-key", "{\n  \"k\": \"" + url_safe(43, 583) + "\",\n  \"kty\": \"oct\"\n}", url_safe(43, 583)),
  };
  return forms;
}

// The text of `bytes` with every byte URL-encoded but letters and digits
// (`%2D%2D%2D%2D%2DBEGIN%20…`).
inline std::string url_encoded(std::string_view bytes) {
  static constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte)) {
      out += c;
    } else {
      out += '%';
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 15];
    }
  }
  return out;
}

// `text` broken into lines of `width` characters.
inline std::string wrapped(std::string_view text, size_t width, std::string_view line_break = "\n") {
  std::string out;
  for (size_t at = 0; at < text.size(); at += width) {
    if (at > 0) out += line_break;
    out += text.substr(at, width);
  }
  return out;
}

// `bytes` in hexadecimal, 60 digits a line, as `xxd -p` writes it.
inline std::string hex_dump(std::string_view bytes) {
  static constexpr std::string_view kHexDigits = "0123456789abcdef";
  std::string digits;
  for (char c : bytes) {
    digits += kHexDigits[static_cast<unsigned char>(c) >> 4];
    digits += kHexDigits[static_cast<unsigned char>(c) & 15];
  }
  return wrapped(digits, 60);
}

// `text` as UTF-16LE, as PowerShell's Unicode writes it (with its byte
// order mark when asked).
inline std::string utf16le(std::string_view text, bool byte_order_mark = false) {
  std::string out = byte_order_mark ? std::string("\xFF\xFE") : std::string();
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

// `bytes` compressed as `gzip -9` writes them.
inline std::string gzipped(std::string_view bytes) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A DER element of `tag` around `content`, its length in two bytes.
inline std::string der(unsigned char tag, std::string_view content) {
  return std::string{char(tag), '\x82', char(content.size() >> 8), char(content.size() & 0xFF)} + std::string(content);
}

// The shape of a PKCS#12 keystore: the version 3, its data, a bag of one
// kind (a shrouded private key's, or a certificate's as a trust store holds
// it) around random bytes.
inline std::string pkcs12(bool with_key, std::uint64_t seed) {
  const std::string data_oid("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01", 11);
  const std::string bag_oid = std::string("\x06\x0B\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x0A\x01", 12) +
                              (with_key ? '\x02' : '\x03');
  const std::string bag = der(0x30, bag_oid + der(0xA0, der(0x30, fake(kBase64, 1200, seed))));
  const std::string safe = der(0x30, data_oid + der(0xA0, der(0x04, der(0x30, bag))));
  return der(0x30, std::string("\x02\x01\x03", 3) + der(0x30, data_oid + der(0xA0, der(0x04, der(0x30, safe)))));
}

// The shape of a Java keystore (JKS): its magic, version 2, one entry: a
// private key protected as JKS protects it, or a trusted certificate.
inline std::string java_keystore(bool with_key, std::uint64_t seed) {
  std::string out("\xFE\xED\xFE\xED\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00", 15);
  out += with_key ? '\x01' : '\x02';
  out += std::string("\x00\x07release\x00\x00\x01\x93\x2C\x5E\x10\x00", 17);
  const std::string protector("\x06\x0A\x2B\x06\x01\x04\x01\x2A\x02\x11\x01\x01", 12);
  const std::string body = fake(kBase64, 1200, seed);
  if (with_key) {
    const std::string key = der(0x30, der(0x30, protector + std::string("\x05\x00", 2)) + der(0x04, body));
    out += std::string{'\0', '\0', char(key.size() >> 8), char(key.size() & 0xFF)} + key;
    out += std::string("\x00\x00\x00\x01", 4);
  }
  return out + std::string("\x00\x05X.509\x00\x00", 9) + char(body.size() >> 8) + char(body.size() & 0xFF) + body;
}

// `bytes` as an HTML form or Python's quote_plus writes them: a blank is
// '+', what is not a letter, a digit or one of "_.-~" is %XX.
inline std::string form_encoded(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ') {
      out += '+';
    } else if (std::isalnum(byte) || c == '_' || c == '.' || c == '-' || c == '~') {
      out += c;
    } else {
      out += url_encoded(std::string_view(&c, 1));
    }
  }
  return out;
}

// A key file encoded again: its base64, wrapped or on one line, bare or
// after any name, in a CI job's line, in a YAML block, within the base64 of
// a registry's configuration that holds a service account's key, or URL
// encoded; a certificate, a public key or a stand-in so encoded is kept.
inline std::vector<SecretForm> encoded_key_forms() {
  const std::string rsa = "-----BEGIN RSA PRIVATE KEY-----\n" + key_body("MIIEowIBAAKCAQEA", 4, "\n", 590) +
                          "-----END RSA PRIVATE KEY-----\n";
  const std::string pkcs8 = "-----BEGIN PRIVATE KEY-----\n" +
                            key_body("MIIEvQIBADANBgkqhkiG9w0BAQEFAASC", 4, "\n", 591) + "-----END PRIVATE KEY-----\n";
  const std::string openssh = "-----BEGIN OPENSSH PRIVATE KEY-----\n" +
                              key_body("b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAAB", 3, "\n", 592) +
                              "-----END OPENSSH PRIVATE KEY-----\n";
  const std::string certificate = "-----BEGIN CERTIFICATE-----\n" +
                                  key_body("MIIDdzCCAl+gAwIBAgIEAgAAuTANBgkq", 5, "\n", 593) + "-----END CERTIFICATE-----\n";
  const std::string public_key = "-----BEGIN PUBLIC KEY-----\n" +
                                 key_body("MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8A", 3, "\n", 594) + "-----END PUBLIC KEY-----\n";
  // A service account's key file in a registry's configuration, the key's
  // line breaks escaped in the account's JSON and again in the password's.
  std::string escaped_key;
  for (char c : pkcs8) escaped_key += c == '\n' ? std::string("\\\\n") : std::string(1, c);
  const std::string docker_config =
      "{\"auths\":{\"https://gcr.io\":{\"username\":\"_json_key\",\"password\":\"{\\\"type\\\": "
      "\\\"service_account\\\", \\\"private_key\\\": \\\"" + escaped_key +
      "\\\", \\\"client_email\\\": \\\"ci@project.iam.gserviceaccount.com\\\"}\"}}}";
  const std::string rsa64 = encode_base64(rsa);
  const std::string pkcs864 = encode_base64(pkcs8);
  const std::string openssh64 = encode_base64(openssh);
  const std::string hidden = rsa64.substr(60, 40);
  const std::string keystore = encode_base64(pkcs12(true, 595));
  const std::string jks = encode_base64(java_keystore(true, 596));
  const std::string twice = encode_base64(rsa64);
  const std::string gzip64 = encode_base64(gzipped(openssh));
  const std::string unicode64 = encode_base64(utf16le(pkcs8));
  // A tar archive's member: a header block of 512 bytes that names it, then
  // the file.
  const std::string tarred64 = encode_base64(gzipped("id_ed25519" + std::string(502, '\0') + openssh));
  return {
      // A keystore base64'd holds a private key (an Android signing key
      // given to CI), bare, after a name, or decoded in a step; one that
      // holds only trusted certificates is public.
      refused("encoded-private-key", keystore, keystore.substr(400, 40)),
      refused("encoded-private-key", "KEYSTORE_BASE64=" + jks, jks.substr(400, 40)),
      refused("encoded-private-key", "echo \"" + keystore + "\" | base64 -d > release.jks", keystore.substr(800, 40)),
      refused("encoded-private-key", "      - run: echo \"$SIGNING\" > s.b64\n        env:\n          SIGNING: " +
                                         wrapped(jks, 76, "\n            ") + "\n",
              jks.substr(160, 40)),
      refused("encoded-private-key", "-----BEGIN+RSA+PRIVATE+KEY-----%0A" + form_encoded(rsa.substr(32)),
              form_encoded(rsa.substr(32)).substr(60, 40)),
      // A key file in the other wrappings: base64 twice, xxd -p, gzip then
      // base64, PowerShell's base64 of UTF-16, a form's body.
      refused("encoded-private-key", twice, twice.substr(200, 40)),
      refused("encoded-private-key", "DEPLOY_KEY_B64B64=" + wrapped(twice, 76), twice.substr(300, 40)),
      refused("encoded-private-key", hex_dump(rsa), hex_dump(rsa).substr(200, 40)),
      refused("encoded-private-key", "echo '" + hex_dump(openssh) + "' | xxd -r -p > id_ed25519",
              hex_dump(openssh).substr(200, 40)),
      refused("encoded-private-key", gzip64, gzip64.substr(200, 40)),
      refused("encoded-private-key", "SSH_KEY_GZ=\"" + gzip64 + "\"", gzip64.substr(120, 40)),
      refused("encoded-private-key", "tar czf - -C ~/.ssh id_ed25519 | base64 -w0\n" + tarred64, tarred64.substr(200, 40)),
      refused("encoded-private-key", unicode64, unicode64.substr(400, 40)),
      refused("encoded-private-key", "$key = \"" + encode_base64(utf16le(rsa, true)) + "\"",
              encode_base64(utf16le(rsa, true)).substr(400, 40)),
      refused("encoded-private-key", "key=" + form_encoded(pkcs8) + "&user=ci", form_encoded(pkcs8).substr(100, 40)),
      kept("encoded-private-key", encode_base64(pkcs12(false, 597))),
      kept("encoded-private-key", "TRUSTSTORE_BASE64=" + encode_base64(java_keystore(false, 598))),
      kept("encoded-private-key", encode_base64(encode_base64(certificate))),
      kept("encoded-private-key", "ca_hex=" + hex_dump(certificate)),
      kept("encoded-private-key", encode_base64(gzipped(public_key))),
      kept("encoded-private-key", encode_base64(utf16le(certificate))),
      kept("encoded-private-key", "cert=" + form_encoded(certificate)),
      refused("encoded-private-key", rsa64, hidden),
      refused("encoded-private-key", wrapped(rsa64, 76), rsa64.substr(80, 40)),
      refused("encoded-private-key", "DEPLOY_BLOB=" + rsa64, hidden),
      refused("encoded-private-key", "echo \"" + pkcs864 + "\" | base64 -d > key.pem", pkcs864.substr(60, 40)),
      refused("encoded-private-key", url_encoded(rsa), url_encoded(rsa).substr(120, 40)),
      refused("encoded-private-key", "  .dockerconfigjson: " + encode_base64(docker_config),
              encode_base64(docker_config).substr(200, 40)),
      // Forms of our own: URL-safe base64, a YAML block, an escaped JSON
      // string's lines, a key file whose dashes stayed as they were.
      refused("encoded-private-key", "ssh_blob: " + url_safe_base64(openssh), url_safe_base64(openssh).substr(60, 40)),
      refused("encoded-private-key", "deploy:\n  identity: |\n    " + wrapped(openssh64, 64, "\n    ") + "\n  user: ci\n",
              openssh64.substr(70, 40)),
      refused("encoded-private-key", "{\"identity\": \"" + wrapped(openssh64, 76, "\\n") + "\"}", openssh64.substr(80, 40)),
      refused("encoded-private-key", "key=-----BEGIN%20RSA%20PRIVATE%20KEY-----%0A" + url_encoded(rsa.substr(32)),
              url_encoded(rsa.substr(32)).substr(60, 40)),
      kept("encoded-private-key", encode_base64(certificate)),
      kept("encoded-private-key", wrapped(encode_base64(certificate), 76)),
      kept("encoded-private-key", "PUBLIC_KEY_B64=" + encode_base64(public_key)),
      kept("encoded-private-key", "SIGNING_KEY=" + encode_base64(public_key)),
      kept("encoded-private-key", "ca=" + url_encoded(certificate)),
      kept("encoded-private-key",
           "DEPLOY_BLOB=" + encode_base64("-----BEGIN RSA PRIVATE KEY-----\n...\n-----END RSA PRIVATE KEY-----\n")),
  };
}

// A private key in every form: a block with a body of key material, its
// lines broken by real line breaks, by escaped ones or by XML's character
// references, inside any quoting or markup, after any name or none; a block
// whose body is elided or a stand-in is none.
inline std::vector<SecretForm> key_forms() {
  const std::string pkcs8 = key_body("MIIEvgIBADANBgkqhkiG9w0BAQEFAASC", 4, "\\n", 500);
  const std::string openssh = key_body("b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAAB", 3, "\\n", 510);
  const std::string sec1 = key_body("MHcCAQEEI", 2, "\\r\\n", 520);
  return {
      // Written on one line with escaped line breaks, as JSON, YAML, an
      // environment file and a program's string keep it.
      refused("private-key-block",
              "{\"type\": \"service_account\", \"private_key\": \"-----BEGIN PRIVATE KEY-----\\n" + pkcs8 +
                  "-----END PRIVATE KEY-----\\n\", \"client_email\": \"ci@example.iam\"}",
              pkcs8.substr(40, 40)),
      refused("private-key-block", "-----BEGIN PRIVATE KEY-----\\n" + pkcs8 + "-----END PRIVATE KEY-----",
              pkcs8.substr(40, 40)),
      refused("private-key-block",
              "deploy_key: \"-----BEGIN OPENSSH PRIVATE KEY-----\\n" + openssh + "-----END OPENSSH PRIVATE KEY-----\"",
              openssh.substr(60, 40)),
      refused("private-key-block",
              "SIGNING_KEY='-----BEGIN EC PRIVATE KEY-----\\r\\n" + sec1 + "-----END EC PRIVATE KEY-----'",
              sec1.substr(20, 30)),
      refused("private-key-block",
              "\"rsa\": \"-----BEGIN RSA PRIVATE KEY-----\\\\nMIIEpAIBAAKCAQEA" + alnum(48, 530) + "\\\\n" + alnum(64, 531) +
                  "\\\\n-----END RSA PRIVATE KEY-----\"",
              alnum(64, 531)),
      refused("private-key-block",
              "<PrivateKey>-----BEGIN DSA PRIVATE KEY-----&#10;MIIBuwIBAAKBgQ" + alnum(50, 540) + "&#10;" +
                  alnum(64, 541) + "&#10;-----END DSA PRIVATE KEY-----</PrivateKey>",
              alnum(64, 541)),
      refused("private-key-block",
              "access: |\n  -----BEGIN ENCRYPTED PRIVATE KEY-----\n  MIIFHDBOBgkqhkiG9w0BBQ0wQTApBgkqhkiG9w0BBQwwHAQI" +
                  alnum(16, 550) + "\n  " + alnum(64, 551) + "\n  -----END ENCRYPTED PRIVATE KEY-----\n",
              alnum(64, 551)),
      // Elided or a stand-in: masked as a key block always is, but no key.
      kept("private-key-block", "key: \"-----BEGIN PRIVATE KEY-----\\nYOUR-KEY-HERE\\n-----END PRIVATE KEY-----\"",
           "key: \"***PRIVATE_KEY***\""),
      kept("private-key-block", "-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA...\n...\n-----END RSA PRIVATE KEY-----",
           "***PRIVATE_KEY***"),
      kept("private-key-block",
           "\"ssh_key\": \"-----BEGIN OPENSSH PRIVATE KEY-----\\n<paste the key here>\\n-----END OPENSSH PRIVATE KEY-----\"",
           "\"ssh_key\": \"***PRIVATE_KEY***\""),
      kept("private-key-block", "\"private_key\": \"-----BEGIN PRIVATE KEY-----\\n...\\n-----END PRIVATE KEY-----\\n\"",
           "\"private_key\": \"***PRIVATE_KEY***\\n\""),
  };
}

// A value judged by its shape wherever it stands next to a secret's name,
// option or argument, and the code that only looks like one. Each kind has
// the texts seen stored or dropped and rows of our own.
inline std::vector<SecretForm> shape_forms() {
  const std::string hex40 = hex(40, 300);
  // A password's signs: braces, brackets, `$` and `#` that make no lookup.
  const std::string signs = "k{{r}a)t${u]vel(ox[moon>-_$#quartz}}";
  const std::string key40 = "qsCGuilpkk2ngrsz75wtYqsCGuilpkk2ngrsz75w";
  return {
      // The texts the build before refused and this one stored.
      refused("curl-user-password", "curl --user kevin:'pRf7vG2h1L8nQkW9' -iX PATCH https://api.example.com/v1/users/7",
              "pRf7vG2h1L8nQkW9"),
      refused("curl-user-password", "curl --user \"ops:Wq3mZ8vL2kP9xT4n\" https://api.example.com", "Wq3mZ8vL2kP9xT4n"),
      refused("curl-user-password", "curl -u \":Hn4vQ9mK2xL7pW3z\" -X DELETE https://api.example.com/v2/keys",
              "Hn4vQ9mK2xL7pW3z"),
      refused("curl-user-password", "curl -s -u :Tz8qL3vM9kW2nR6x https://registry.internal/v2/_catalog",
              "Tz8qL3vM9kW2nR6x"),
      refused("slack-token", "xoxa-2-" + std::to_string(456789012345ull) + "-" + std::to_string(987654321098ull) +
                                 "-" + hex(64, 301),
              hex(64, 301)),
      refused("slack-token", "xoxr-" + std::to_string(123450987612ull) + "-" + alnum(40, 302), alnum(40, 302)),
      refused("slack-token", "SLACK_LEGACY xoxo-" + std::to_string(223344556677ull) + "-" + alnum(32, 303),
              alnum(32, 303)),
      refused("sendgrid-key", "SG.Zk3mQ8vL2pW9xT4nR7yB=A.Hq5vN8mK3xL2pW7zT4rY9bC6dF1gJ0sA3eU5iO8k=",
              "Hq5vN8mK3xL2pW7zT4rY9bC6dF1gJ0sA3eU5iO8k"),
      refused("sendgrid-key", "SENDGRID_KEY SG.Zk3mQ8vL2pW9xT4nR7yB2A.Hq5vN8mK3xL2=W7zT4rY9bC6dF1gJ0sA3eU5iO8k",
              "Hq5vN8mK3xL2=W7zT4rY9bC6dF1gJ0sA3eU5iO8k"),
      refused("sendgrid-key", "SG.Zk3mQ8vL2pW9xT4nR7y==.Hq5vN8mK3xL2pW7zT4rY9bC6dF1gJ0sA3eU5iO8kQ==",
              "Hq5vN8mK3xL2pW7zT4rY9bC6dF1gJ0sA3eU5iO8kQ"),
      refused("token-shaped-word", "token: s.ZC9Ecf4M5g9o34Q6RkzGsj0z", "ZC9Ecf4M5g9o34Q6RkzGsj0z"),
      refused("token-shaped-word", "VAULT_TOKEN s.Qm7Xk2Lp9Vz4Rt8Wn3Yc6Bd1", "Qm7Xk2Lp9Vz4Rt8Wn3Yc6Bd1"),
      kept("token-shaped-word", "s.ZZZZZZZZZZZZZZZZZZZZZZZZ is how the docs write a token"),

      // A log line that prints a key or a token.
      refused("pair-assignment", "[DEBUG] Using Key=" + key40, key40),
      refused("pair-assignment", "2024-05-01T10:00:00Z INFO uploader ready key=" + alnum(36, 304) + " region=eu",
              alnum(36, 304)),
      refused("pair-assignment", "W0501 12:00:00.123 client.go:88] retry 2 with Token=" + alnum(32, 305),
              alnum(32, 305)),
      refused("pair-colon", "level=debug msg=\"signing request\" Key: " + url_safe(40, 306), url_safe(40, 306)),
      kept("pair-assignment", "[DEBUG] cache miss, key=user:42:profile"),
      kept("pair-assignment", "INFO sorted by key=created_at desc"),
      kept("pair-assignment", "lookup key=550e8400-e29b-41d4-a716-446655440000 took 3ms"),

      // A secret under a name without a secret word: a login or a reporter's
      // id that a service issued.
      // PowerShell's environment drive.
      refused("pair-assignment", "$env:ADMIN_PASSWORD = \"Qz8!mL2xV7rK\"", "Qz8!mL2xV7rK"),
      refused("pair-assignment", "$Env:API_TOKEN='" + alnum(32, 373) + "'", alnum(32, 373)),
      kept("pair-assignment", "$env:GITHUB_TOKEN = (gh auth token)"),
      kept("pair-assignment", "$env:NODE_AUTH_TOKEN = $env:NPM_TOKEN"),
      // A PowerShell cmdlet's call is code; a hyphenated word of another verb is written out.
      kept("pair-assignment", "$Password = Read-Host -AsSecureString"),
      kept("pair-assignment", "$apiKey = Get-Content .\\secrets\\key.txt -Raw"),
      kept("pair-assignment", "$env:API_TOKEN = Read-Host -AsSecureString \"Token\""),
      refused("pair-assignment", "password = Ocean-Breeze", "Ocean-Breeze"),
      refused("pair-assignment", "secret = Get-Xk9mQ2vLp7Rt", "Get-Xk9mQ2vLp7Rt"),
      // A shell's command in backquotes, an atom's call; a template literal stays a string.
      kept("pair-assignment", "DB_PASS=`pass show db/prod`"),
      kept("pair-assignment", "CI_SECRET=`vault read -field=value secret/ci`"),
      kept("pair-assignment", "token = :crypto.strong_rand_bytes(32) |> Base.url_encode64()"),
      refused("pair-assignment", "const password = `Xk9mQ2vLp7Rt`;", "Xk9mQ2vLp7Rt"),
      // An elided value; dots inside a value are its own.
      kept("pair-assignment", "STRIPE_SECRET_KEY=sk_test_..."),
      kept("pair-colon", "openai_api_key: sk-proj-\u2026"),
      refused("pair-assignment", "DB_PASSWORD=Xk9...mQ2vLp7Rt", "Xk9...mQ2vLp7Rt"),
      // A name and the path it stands for.
      kept("pair-assignment", "[Service]\nLoadCredential=token:/etc/app/token"),
      kept("pair-colon", "    volumes:\n      - secrets:/run/secrets:ro"),
      refused("pair-assignment", "LoadCredential=token:" + alnum(24, 374), alnum(24, 374)),
      // A name that ends in a secret's word, then its value after a blank: csh's
      // setenv, fish's set, a Dockerfile's old ENV.
      refused("secret-after-word", "setenv API_SECRET " + alnum(24, 375), alnum(24, 375)),
      refused("secret-after-word", "set -gx OPENAI_API_KEY " + alnum(28, 376), alnum(28, 376)),
      refused("secret-after-word", "ENV DEPLOY_TOKEN " + alnum(32, 377), alnum(32, 377)),
      kept("secret-after-word", "INFO refresh_token 2026-12-15T10:00:00Z issued"),
      kept("secret-after-word", "GITHUB_TOKEN secrets.GITHUB_TOKEN"),
      refused("pair-assignment", "sonar.login=" + hex40, hex40),
      refused("pair-assignment", "CC_TEST_REPORTER_ID=" + hex(64, 307), hex(64, 307)),
      refused("pair-assignment", "NEXUS_LOGIN=" + alnum(32, 308), alnum(32, 308)),
      refused("pair-colon", "registry.login: " + alnum(28, 309), alnum(28, 309)),
      refused("pair-assignment", "COVERAGE_REPORTER_ID=\"" + hex(40, 310) + "\"", hex(40, 310)),
      kept("pair-assignment", "sonar.login=admin-readonly-account"),
      kept("pair-colon", "login: jane.doe@example.com"),

      // A password given as a command line's option or argument, or to a
      // credential's constructor.
      refused("user-then-password-options", "psexec \\\\fileserver01 -u Administrator -p braksha cmd.exe /c ipconfig",
              "braksha"),
      refused("password-option", "New-ADUser -Name svc-backup -Password 'Lk8#vQ2m!Zx4' -Enabled $true", "Lk8#vQ2m!Zx4"),
      refused("securestring-plain-text",
              "$cred = New-Object PSCredential('svc', (ConvertTo-SecureString \"Rq7!mZ3xV9\" -AsPlainText -Force))",
              "Rq7!mZ3xV9"),
      refused("credential-constructor", "var cred = new NetworkCredential(user, \"Pz4vK8mQ2w\");", "Pz4vK8mQ2w"),
      refused("user-then-password-options", "docker login -u ci-bot -p Qm9xT3kV8w registry.example.com", "Qm9xT3kV8w"),
      refused("user-then-password-options", "sqlcmd -S db01 -U sa -P 'N3w!Sa#2024' -Q \"SELECT 1\"", "N3w!Sa#2024"),
      refused("password-option", "keytool -list -keystore app.jks -storepass Kx8vQ2mL9w", "Kx8vQ2mL9w"),
      refused("password-option", "tool sync --password \"orange-kiwi-71\" --verbose", "orange-kiwi-71"),
      refused("user-option-password", "http --auth deploy:Vb6nM2qX8kL4 POST https://api.example.com/hooks",
              "Vb6nM2qX8kL4"),
      refused("credential-constructor", "new UsernamePasswordCredentials(\"svc\", \"Rb4!mQ8xZ\")", "Rb4!mQ8xZ"),
      refused("credential-constructor", "r = requests.get(url, auth=(\"svc\", \"pL9xQ2vK7m\"))", "pL9xQ2vK7m"),
      refused("credential-constructor",
              "creds := credentials.NewStaticCredentials(\"AKID\", \"Jt5wR8nQ3mZ7xV2k\", \"\")", "Jt5wR8nQ3mZ7xV2k"),
      refused("sshpass-password", "sshpass -p 'Mz8Qr2Lx7Kv4' ssh deploy@10.0.0.4 uptime", "Mz8Qr2Lx7Kv4"),
      refused("sshpass-password", "sshpass -pKq7vZ2mX9 scp build.tgz ci@builder:/srv", "Kq7vZ2mX9"),
      kept("sshpass-password", "sshpass -p \"$DEPLOY_PASSWORD\" rsync -a dist/ web01:/var/www"),
      kept("sshpass-password", "sshpass -f ~/.deploy-pass ssh -p 2222 deploy@web01"),
      kept("user-then-password-options", "psql -h db -U postgres -p 5432 app"),
      kept("user-then-password-options", "mysql -u root -p app_production < dump.sql"),
      kept("user-then-password-options", "docker run -u 1000 -p 8080:80 nginx"),
      kept("password-option", "Set-LocalUser -Name svc -Password $securePassword"),
      kept("password-option", "pass the --password flag to be asked for it"),
      kept("user-then-password-options", "credentials can be given via the --username and --password options"),
      kept("password-option", "openssl pkcs12 -in cert.p12 -passin env:P12_PASSWORD -nokeys"),
      kept("user-option-password", "docker exec -u www-data:www-data app php artisan migrate"),
      kept("securestring-plain-text", "ConvertTo-SecureString $plain -AsPlainText -Force"),
      kept("credential-constructor", "new UsernamePasswordAuthenticationToken(principal, null, authorities)"),
      kept("credential-constructor", "new NetworkCredential(\"user\", \"password\")"),

      // Tokens of providers the table does not know, by their shape.
      refused("token-shaped-word", "odt_" + alnum(32, 311), alnum(32, 311)),
      refused("token-shaped-word", "TAVILY tvly-" + alnum(32, 312), alnum(32, 312)),
      refused("token-shaped-word", "dp.st.prd." + alnum(43, 400), alnum(43, 400)),
      refused("token-shaped-word", "NRAA-" + upper_alnum(27, 314), upper_alnum(27, 314)),
      refused("token-shaped-word", "dt0c01." + upper_alnum(24, 315) + "." + upper_alnum(60, 316), upper_alnum(60, 316)),
      refused("salesforce-session-id", "00D5g000004XyZa!AQ4AQFk3mQ8vL2pW9xT4nR7yB2cD6fG1hJ0sK5eU8iO3lP7zX.qR4tY",
              "AQ4AQFk3mQ8vL2pW9xT4nR7yB2cD6fG1hJ0sK5eU8iO3lP7zX"),
      refused("token-shaped-word", "qpk_" + alnum(32, 317), alnum(32, 317)),
      refused("token-shaped-word", "export ZENO-" + upper_alnum(30, 318), upper_alnum(30, 318)),
      refused("token-shaped-word", "wx.live." + alnum(40, 319), alnum(40, 319)),
      kept("token-shaped-word", "#define DER_OID_SZ_sha512_256WithRSAEncryption 11"),
      kept("token-shaped-word", "EPOXY_PUBLIC void epoxy_glVertexAttribL4ui64vNV(GLuint index, const GLuint64EXT *v);"),
      kept("token-shaped-word", "<script src=\"/assets/app-3f9a1c2e8b7d4f60a5e9.js\"></script>"),
      kept("token-shaped-word", "\"integrity\": \"sha512-" + std::string(86, 'A') + "==\""),
      // Digests of public content in their integrity form: a script tag's,
      // a lock file's, a Nix derivation's.
      kept("token-shaped-word",
           "<script src=\"https://cdn.example.net/lib.min.js\" integrity=\"sha384-"
           "k8gGN6zQabUdW21clv4l9YID5uu379l1jdUGaIo7Rd/s1aeTkem/GbLZH5O0ocBY\" crossorigin=\"anonymous\"></script>"),
      kept("token-shaped-word",
           "      \"integrity\": \"sha512-t45DEDgHeUHQbzsaHRYNRLykfzhH0X1qDmsAlk06UFNzje7BTjJuBCrM/"
           "Zk06oXDEQhRsQ2MNWSknqu3pie7SQ==\","),
      kept("token-shaped-word", "  integrity sha1-I2LeqpOfPqEycVnf553a3yAq87k="),
      kept("token-shaped-word", "    hash = \"sha256-GjCV0rMtrolT7u2QZcMMBsOwAc08KuXPlo8IQOdv3Zg=\";"),
      kept("token-shaped-word", "outputHash = \"sha256-GjCV0rMtrolT7u2QZcMMBsOwAc08KuXPlo8IQOdv3Zg\""),
      kept("token-shaped-word", "md5-779oqbbSR6QiE87CcliZUg== of the upload"),
      // A hash's name before a body of another length is no digest.
      refused("token-shaped-word", "sha256-" + alnum(32, 371), alnum(32, 371)),
      refused("token-shaped-word", "sha512-" + alnum(40, 372) + "==", alnum(40, 372)),
      kept("salesforce-session-id", "00D000000000000!XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"),

      // A value between tags on lines of its own.
      refused("pair-xml-element", "<password>\n    Gh7!kQ2vM9x\n</password>", "Gh7!kQ2vM9x"),
      refused("pair-xml-element", "<apiToken>\n  " + alnum(32, 320) + "\n</apiToken>", alnum(32, 320)),
      refused("pair-xml-element", "<client-secret>\r\n\t" + url_safe(40, 321) + "\r\n</client-secret>", url_safe(40, 321)),
      refused("pair-xml-element", "<ns:password>\n  Tw8$zL3qV6m\n  </ns:password>", "Tw8$zL3qV6m"),
      kept("pair-xml-element", "<password>\n    ${env.DB_PASSWORD}\n</password>"),

      // Password hashes in their crypt forms.
      refused("password-hash", "$2y$10$" + fake("./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 53, 322),
              fake("./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 53, 322)),
      refused("password-hash", "root:$6$" + alnum(16, 323) + "$" + alnum(86, 324) + ":19700:0:99999:7:::",
              alnum(86, 324)),
      refused("password-hash", "$argon2id$v=19$m=65536,t=3,p=4$" + alnum(22, 325) + "$" + alnum(43, 326),
              alnum(43, 326)),
      refused("password-hash", "admin:$apr1$" + alnum(8, 327) + "$" + alnum(22, 328), alnum(22, 328)),
      refused("password-hash", "pbkdf2_sha256$600000$" + alnum(22, 329) + "$" + alnum(43, 330) + "=", alnum(43, 330)),
      refused("ldap-password-hash", "userPassword: {SSHA}" + alnum(32, 331) + "==", alnum(32, 331)),
      refused("password-hash", "$y$j9T$" + alnum(22, 332) + "$" + alnum(43, 333), alnum(43, 333)),
      kept("password-hash", "$2y$10$" + std::string(53, 'x')),
      kept("password-hash", "echo \"$1$2$3\" >> out.log"),
      kept("ldap-password-hash", "{SSHA}XXXXXXXXXXXXXXXXXXXXXXXXXXXX"),

      // A comparison or a sentence that gives a password.
      refused("pair-comparison", "if (password == \"team10\") {", "team10"),
      refused("password-in-sentence", "the password is \"centipede\"", "centipede"),
      refused("pair-comparison", "if pin_password === 'lantern42' then", "lantern42"),
      refused("password-in-sentence", "Set the password to \"quokka77\" before the demo.", "quokka77"),
      refused("password-in-sentence", "The admin passphrase was 'mossy-granite'", "mossy-granite"),
      refused("pair-comparison", "assert user.pwd != \"orchid9\"", "orchid9"),
      refused("pair-colon", "    'password': 'letmein',", "letmein"),
      kept("password-in-sentence", "the password is \"required\" in this form"),
      kept("password-in-sentence", "The password is 'too short' said the message."),

      // Ordinary code: a for-each loop.
      kept("pair-colon", "for (GrantedAuthority auth : authorities) {"),
      kept("pair-colon", "for (final ApiToken token : expiredTokens) {"),
      kept("pair-colon", "for (const auto& secret : vaultSecrets) {"),
      kept("pair-colon", "for (Credential credential : store.credentials()) {"),
      // A type or class whose name holds a secret word.
      kept("pair-assignment",
           "OAuth2ClientAuthenticationToken clientPrincipal = OAuth2AuthenticationProviderUtils\n"
           "    .getAuthenticatedClientElseThrowInvalidClient(authentication);"),
      kept("pair-assignment", "DefaultCredentials = Credentials{"),
      kept("pair-assignment", "PasswordEncoder encoder = PasswordEncoderFactories.createDelegatingPasswordEncoder();"),
      kept("pair-colon", "class SecretKey: Hashable {"),
      kept("pair-colon", "  token: AccessTokenResponse,"),
      kept("pair-assignment", "using OverloadToken = typename ParentType::template OverloadToken<T>;"),
      // A CSS selector.
      kept("pair-assignment", "this.addPassword = \"#add-password\";"),
      kept("pair-colon", "passwordField: \".login-form .password-field\","),
      kept("pair-assignment", "TOKEN_SELECTOR = '#api-token > span.value'"),
      kept("pair-assignment", "$secretInput = \"input[data-role=secret-input]\";"),
      // A label.
      kept("password-colon", "usernameLabel:\"Username or email:\",passwordLabel:\"Password:\",submitLabel:\"Sign in\""),
      kept("pair-colon", "  password: \"Confirm password:\","),
      kept("pair-colon", "  secret: 'Client secret:',"),
      kept("pair-colon", "passphrase: \"Key passphrase:\""),
      // A test's name.
      kept("pair-colon", "it('removeAuth removes token', () => {"),
      kept("pair-arrow", "'access_token' => 'refreshed token',"),
      kept("pair-colon", "test('token: rejects Base64Url strings', () => {"),
      kept("secret-in-prose", "describe('secret is rotated', () => {"),
      kept("password-colon", "@DisplayName(\"password: rejects blank values\")"),
      kept("secret-in-prose", "t.Run(\"token is refreshed when it expires\", func(t *testing.T) {"),
      kept("pair-colon", "    it('secret: hides Abc123def456 values', () => {"),
      // An ARN.
      kept("pair-colon", "arn:aws:iam::aws:policy/SecretsManagerReadWrite"),
      kept("pair-colon", "\"Resource\": \"arn:aws:secretsmanager:eu-west-1:123456789012:secret:prod/api-token-Xy12Ab\""),
      kept("pair-assignment", "rotation_role = \"arn:aws:iam::123456789012:role/TokenRotator\""),
      kept("pair-colon", "kms_key: arn:aws:kms:us-east-2:111122223333:key/1234abcd-12ab-34cd-56ef-1234567890ab"),
      // A URL or a path.
      kept("pair-colon", "  token: \"/api/v2/tokens/refresh\""),
      kept("pair-colon", "secret: /run/secrets/db_password"),
      kept("pair-assignment", "random_device(const std::string& __token = \"/dev/urandom\")"),
      kept("pair-colon", "auth: https://auth.example.com/oauth2/authorize"),
      // An expression, a lookup or a default expansion.
      kept("query-secret", "export PGPASSWORD=\"${PGPASSWORD:-$POSTGRES_PASSWORD}\"", "export PGPASSWORD=***"),
      kept("pair-colon", "DB_PASSWORD: ${DB_PASSWORD:?set DB_PASSWORD first}"),
      kept("pair-colon", "API_TOKEN: \"$(cat /run/secrets/api_token)\""),
      kept("pair-colon", "  token: \"{{ vault_token }}\""),
      kept("pair-assignment", "password = os.getenv(\"DB_PASSWORD\") or default_password"),
      // Code found in ordinary projects' sources.
      kept("pair-assignment", "            if c in '()[]': token = Punctuation"),
      kept("pair-assignment", "                self.token += nextchar"),
      kept("pair-assignment", "        print(\"shlex: raw token=\" + repr(result))",
           "        print(\"shlex: raw token=*** + repr(result))"),
      kept("pair-assignment", "    CLIENT_AUTH = '1.3.6.1.5.5.7.3.2'"),
      kept("pair-assignment", "  /// isPassDebuggingExecutions - Return true if -debug-pass=Executions"),
      kept("pair-colon", "  credentials: kEnumerableProperty,"),
      kept("pair-colon", "def unix_getpass(prompt='Password: ', stream=None):"),
      kept("pair-spaced", "In addition you can pass `spec=True` or `spec_set=True`, which causes"),
      kept("pair-comparison", "(request.credentials === 'same-origin' &&"),
      kept("pair-colon", "  * @NL80211_ATTR_TDLS_DIALOG_TOKEN: Non-zero token for uniquely identifying a"),
      kept("secret-in-prose", "inline Transliterator::Token Transliterator::integerToken(int32_t i) {"),
      kept("netrc-password", "\"\"\"Set default password for encrypted files.\"\"\""),
      kept("pair-xml-element", "<passphrase>optional; leave empty if not used.</passphrase>"),
      kept("pair-xml-element", "<privateKey>/path/to/private/key</privateKey>"),
      kept("pair-argument", "'COOKIEJAR', 'FTPPORT', 'KEYPASSWD', 'KRB4LEVEL',"),
      kept("pair-assignment", "<link>http://news.example.org/index.pl?page=news&amp;key=378765283</link>"),
      kept("user-then-password-options", "creds = \" --username=%s --password=%s\" % (user, pw)",
           "creds = \" --username=%s --password=*** % (user, pw)"),
      kept("password-colon", "        :type passphrase: :py:data:`bytes`"),
      kept("netrc-password", "return f'machine {hostname}{path} login {self.username} password {self.password}'"),
      kept("pair-call", ">>> str(_encode_auth('username%3Apassword'))"),
      kept("token-shaped-word", "      Iop_TruncF128toI128U, /* truncate F128 -> I128 */"),
      kept("private-key-block", "_SK_START = b\"-----BEGIN OPENSSH PRIVATE KEY-----\"", "_SK_START = b\"***PRIVATE_KEY***"),

      // Values after a secret's name that the shape rules took for code or
      // words: braces, `$`, `#` and spaces are a password's signs.
      refused("pair-assignment", "password = \"" + signs + "\"", signs),
      refused("pair-assignment", "token := '" + signs + "'", signs),
      refused("pair-arrow", "\"secret\" => \"" + signs + "\",", signs),
      refused("pair-comparison", "if (apikey !== \"" + signs + "\") {", signs),
      refused("pair-assignment", "smtp_pass := " + signs, signs),
      refused("pair-assignment", "NSString *password = @\"" + signs + "\";", signs),
      refused("pair-assignment", "password = \"correct horse battery staple\"", "correct horse battery staple"),
      refused("pair-assignment", "passphrase = 'open the pod bay doors'", "open the pod bay doors"),
      refused("pair-colon", "jwt:\n  secret: \"staging#release\"\n  ttl: \"15m\"\n", "staging#release"),
      refused("pair-comparison", "if creds.Token != \"swordfish-umbrella\" {", "swordfish-umbrella"),
      refused("pair-assignment", "VITE_APP_ADMIN_PASS=lanternfish", "lanternfish"),
      refused("pair-assignment", "$password = marmalade;", "marmalade"),
      refused("pair-assignment", "\\$db_password = \\\"marmalade\\\";", "marmalade"),
      refused("password-in-sentence", "The default password for the user \"kiosk-admin\" is \"tulip\".", "tulip"),
      kept("pair-assignment", "password = \"Enter your password\""),
      kept("pair-assignment", "secret = \"optional; leave empty if not used.\""),
      kept("pair-comparison", "if (request.credentials === \"include\") {"),
      // A count after a secret's name names the same secret.
      refused("pair-assignment", "const dbPassword2 = \"Qm4!zR8#tW\";", "Qm4!zR8#tW"),
      refused("pair-assignment", "static_password04 = \"brass-otter-91\"", "brass-otter-91"),
      refused("pair-colon", "apiToken01: " + alnum(24, 560), alnum(24, 560)),
      refused("pair-assignment", "const smtpPassword3 = \"Kelp!Harbor-42\";", "Kelp!Harbor-42"),
      kept("pair-assignment", "<item key=\"ConnectionString1\">"),
      kept("pair-assignment", "<add key=\"MailServer2\" value=\"smtp.example.org\" />"),
      // A secret's name as the key of a key and value pair.
      refused("pair-key-value", "{\"key\": \"password\", \"value\": \"Hv7$kQ2!mZ9x\"}", "Hv7$kQ2!mZ9x"),
      refused("pair-key-value", "[{\"name\": \"client_secret\", \"value\": \"" + alnum(32, 561) + "\"}]", alnum(32, 561)),
      refused("pair-key-value", "{ 'Key': 'DB_PASSWORD', 'Value': 'Fj3$kL9qW2' }", "Fj3$kL9qW2"),
      kept("pair-key-value", "{\"key\": \"password\", \"value\": \"{{ vault_password }}\"}"),
      // curl's password options: a user that is an address, a client
      // certificate's password, a proxy's user.
      refused("curl-user-password", "curl --user ops.team@example.org:Lw8vQ3mZ2k https://files.example.org/export",
              "Lw8vQ3mZ2k"),
      refused("curl-user-password", "curl -sS --user \"deploy@ci.example.org:Hm7qT2vK9z\" https://api.example.org/v2",
              "Hm7qT2vK9z"),
      refused("password-option", "curl --tlspassword Bz7mQ2xK9v --cert client.p12 https://mtls.example.org",
              "Bz7mQ2xK9v"),
      refused("password-option", "curl --cert-type P12 --cert id.p12 --tlspassword 'Cq7!mW3zK9' https://mtls.example.org",
              "Cq7!mW3zK9"),
      refused("curl-user-password", "curl -x http://proxy:3128 --proxy-user build:Rk3mW8qZ5v https://example.org",
              "Rk3mW8qZ5v"),
      kept("password-option", "curl --tlspassword \"$P12_PASSWORD\" --cert client.p12 https://mtls.example.org"),
      // A password in a URL's query, under a name glued to "pass".
      refused("pair-assignment", "jdbc:mysql://db.example.org:3306/shop?user=shop&userpass=Tq8mZ3vK2x", "Tq8mZ3vK2x"),
      refused("pair-assignment", "postgresql://db:5432/app?user=app&dbpass=Nv6qK2mZ8x&sslmode=require", "Nv6qK2mZ8x"),
      refused("pair-assignment", "smb://nas.local/share?username=backup&userpass=" + alnum(16, 562), alnum(16, 562)),
      kept("pair-assignment", "https://cdn.example.org/assets?bypass=cachebuster2024&v=3"),
      // Providers' tokens of other shapes.
      refused("sendgrid-key", "SG." + url_safe(22, 563) + "=" + url_safe(43, 564), url_safe(43, 564)),
      refused("slack-token", "xoxa-2-" + std::to_string(198765432101ull) + "-" + std::to_string(246813579024ull) + "-" +
                                 hex(32, 565),
              hex(32, 565)),
      refused("slack-token", "\"refresh_token\": \"xoxr-" + lower_alnum(12, 566) + "\"", lower_alnum(12, 566)),
      // Password hashes in the crypt forms of Unix, Cisco and Kerberos.
      refused("password-hash", "operator:$1$Xk7.pQ2m$" + fake("./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 22, 567) + ":19800::",
              fake("./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 22, 567)),
      refused("password-hash", "$5$rounds=80000$" + alnum(16, 568) + "$" + fake("./" + std::string(kAlnum), 43, 569),
              fake("./" + std::string(kAlnum), 43, 569)),
      refused("password-hash", "username admin secret 8 $8$" + alnum(14, 570) + "$" + fake("./" + std::string(kAlnum), 43, 571),
              fake("./" + std::string(kAlnum), 43, 571)),
      refused("password-hash", "username ops secret 9 $9$" + alnum(14, 572) + "$" + fake("./" + std::string(kAlnum), 43, 573),
              fake("./" + std::string(kAlnum), 43, 573)),
      refused("password-hash", "$krb5asrep$23$svc-sql@CORP.EXAMPLE:" + hex(32, 574) + "$" + hex(200, 575), hex(200, 575)),
      refused("password-hash", "$krb5tgs$23$*web$CORP.EXAMPLE$http/web01*$" + hex(32, 576) + "$" + hex(240, 577),
              hex(240, 577)),
      kept("password-hash", "$krb5tgs$23$*user$realm$spn*$" + std::string(32, '0') + "$" + std::string(64, '0')),
      // Ordinary code the shape rules dropped.
      kept("credential-constructor",
           "Authentication auth = new AnonymousAuthenticationToken(\"doc-key\", \"guest\", AuthorityUtils.createAuthorityList(\"ROLE_GUEST\"));"),
      kept("pair-assignment", "const keyStr = \"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\";"),
      kept("password-colon", "  password: \"{ password }\","),
      kept("pair-colon", "      MasterUserPassword: !Ref DBPassword"),
      kept("pair-assignment", "$pwd = $_POST[\"password\"];"),
      kept("pair-assignment", "echo \"<?php \\$pwd = \\$_POST[\\\"password\\\"]; ?>\" > login.php"),
      kept("query-secret", "define wget::authfetch($source,$destination,$user,$password=\"\",$timeout=\"0\",$verbose=false) {",
           "define wget::authfetch($source,$destination,$user,$password=*** {"),
      kept("token-shaped-word", "<script>const stripe = Stripe(\"pk_live_51" + alnum(40, 578) + "\");</script>"),
      kept("token-shaped-word", "refund = stripe.Refund.create(charge=\"ch_3" + alnum(23, 579) + "\")"),
  };
}

// What people copy from terminals, CI files and dotfiles: the texts seen
// stored or dropped, each in its direction, and rows of our own for each
// kind.
inline std::vector<SecretForm> copied_forms() {
  const std::string value = alnum(24, 600);
  // Azure DevOps writes a personal access token in base32's lower case.
  const std::string base32 = fake("abcdefghijklmnopqrstuvwxyz234567", 52, 604);
  const std::string storage_key = fake(kBase64, 86, 605) + "==";
  const std::string uuid = hex(8, 622) + "-" + hex(4, 623) + "-" + hex(4, 624) + "-" + hex(4, 625) + "-" + hex(12, 626);
  const std::string certificate_body = "MIIDdzCCAl+gAwIBAgIEAgAAuTANBgkq" + fake(kBase64, 288, 606);
  return {
      // A pair inside JSON escaped in a program's or a shell's string is the
      // same pair unescaped; the escapes stay around the mask.
      hiding(R"(curl -X POST https://api.example.com/login -H "Content-Type: application/json" -d )"
             R"("{\"username\":\"alice\",\"password\":\"Xk9#mQ2vL7pR4wz\"}")",
             "Xk9#mQ2vL7pR4wz"),
      hiding(R"(String body = "{\"api_key\":\"9fQ2vLx7RkT3mWp8aBcDeF4gH5jK\"}";)", "9fQ2vLx7RkT3mWp8aBcDeF4gH5jK"),
      hiding(R"(JSON.parse("{\"client_secret\":\")" + value + R"(\"}"))", value),
      hiding(R"("\"awsSecretKey\":\"3lyTWq)" + alnum(34, 601) + R"(\"," +)", alnum(34, 601)),
      {R"(-d "{\"password\":\"Xk9#mQ2vL7pR4wz\"}")", R"(-d "{\"password\":\"***\"}")", "", true,
       "json-secret-value"},
      hiding(R"(aws secretsmanager put-secret-value --secret-id prod/db --secret-string )"
             R"("{\"username\":\"app\",\"password\":\")" + value + R"(\"}")",
             value),
      hiding(R"(kubectl patch secret db -p "{\"stringData\":{\"password\":\")" + value + R"(\"}}")", value),
      hiding(R"(DOCKER_AUTH_CONFIG: "{\"auths\":{\"registry.example.com\":{\"auth\":\")" +
                 encode_base64("ci:" + value) + R"(\"}}}")",
             encode_base64("ci:" + value).substr(4, 20), "docker-config-auth"),
      hiding(R"({"level":"info","msg":"request","body":"{\"client_secret\":\")" + value + R"(\"}"})", value),
      kept("json-secret-value", R"(echo "{\"api_token\": \"$TOKEN\"}")", R"(echo "{\"api_token\": \"***\"}")"),
      kept("json-secret-value", R"(printf "{\"token\": \"%s\"}" "$TOKEN")", R"(printf "{\"token\": \"***\"}" "$TOKEN")"),
      kept("", R"(String body = "{\"username\":\"alice\",\"password\":\"\" + password + \"\"}";)"),
      kept("", R"(echo "He said \"the password is in the vault\" and left")"),
      // Names that say secret in current use: a personal access token
      // (PAT), credentials (CREDS), a JSON Web Token (JWT), a search or a
      // storage service's key; each only with a value that could be one.
      hiding("export AZURE_DEVOPS_EXT_PAT=" + base32, base32),
      hiding("GH_PAT=" + value, value),
      hiding("export GITLAB_PAT=\"" + value + "\"", value),
      hiding("export MATTERMOST_PAT=\"" + lower_alnum(26, 602) + "\"", lower_alnum(26, 602)),
      hiding("CREDS=" + value, value),
      hiding("CI_JOB_JWT=" + value, value),
      hiding("azure_search_key = " + alnum(52, 603), alnum(52, 603)),
      hiding("AZURE_SEARCH_KEY=" + alnum(52, 603), alnum(52, 603)),
      hiding("AZURE_SEARCH_ADMIN_KEY=" + alnum(52, 603), alnum(52, 603)),
      hiding("echo $CR_PAT | docker login ghcr.io -u ci --password-stdin\nCR_PAT=" + value, value),
      hiding("export AZURE_STORAGE_KEY=" + storage_key, storage_key.substr(0, 40)),
      hiding("jenkins:\n  creds: \"deploy:" + value + "\"", value),
      hiding("vault:\n  role: ci\n  jwt: " + value, value),
      kept("", "search_key = \"title\""),
      kept("", "localStorage.setItem(storage_key, \"theme-dark-2024\");\nconst storage_key = \"penlore.theme\";"),
      kept("", "pat = re.compile(r\"^[a-z]+\\d{3}$\")"),
      kept("", "creds = get_credentials(profile_name)"),
      kept("", "jwt = jwt.encode(payload, settings.SECRET_KEY, algorithm=\"HS256\")"),
      kept("", "JWT_ALGORITHM = \"HS256\""),
      // A password after its name is judged by what it is, words and digits
      // in any order and either case, not by where its digits stand; a
      // placeholder, a secret's name and a name with a count stay what they
      // are.
      hiding("password = Winter2025Rocks!", "Winter2025Rocks"),
      hiding("PASSWORD = Spring2024Sunshine!", "Spring2024Sunshine"),
      hiding("password = correctHorse42", "correctHorse42"),
      hiding("spring.datasource.password = blueSky2024", "blueSky2024"),
      hiding("smtp_password = Harbor2024Lights", "Harbor2024Lights"),
      hiding("password: blueSky2024", "blueSky2024", "password-colon"),
      hiding("DB_PASSWORD = River7Stone", "River7Stone"),
      hiding("passwd = Kettle88Blue", "Kettle88Blue"),
      kept("", "password = changeme2024"),
      kept("", "password = YourPassword123"),
      kept("", "password = dbPassword2"),
      kept("", "self.password = userInput1"),
      kept("", "self.token = nextToken2"),
      kept("", "password = base64Decoder"),
      // Ordinary texts: an instruction of any verb in place of a value, the
      // characters in their order whichever comes first, a debug repr's
      // `password=None`, a Kubernetes Secret whose values hold only a
      // certificate.
      kept("pair-colon", "SECRET_KEY: \"Generate with openssl rand -hex 32\""),
      kept("pair-colon", "client_secret: \"Found in the Azure portal\""),
      kept("pair-assignment", "API_TOKEN=\"Stored in 1Password under Deploy\"",
           "API_TOKEN=*** in 1Password under Deploy\""),
      kept("pair-colon", "GITHUB_TOKEN: \"Created in the repository settings\""),
      kept("pair-colon", "  webhook_secret: \"Run with openssl rand -base64 24\""),
      kept("pair-colon", "\"token2\": \"abcdef1234567890\""),
      kept("pair-assignment", "export API_KEY=abcdef1234"),
      kept("json-secret-value", "\"api_key\": \"ABCDEF0123456789\"", "\"api_key\": \"***\""),
      kept("pair-assignment", "SECRET_KEY=abcdefghijklmnopqrstuvwxyz0123"),
      kept("query-secret", "Redis<ConnectionPool<Connection<host=localhost,port=6379,db=0,password=None>>>",
           "Redis<ConnectionPool<Connection<host=localhost,port=6379,db=0,password=***"),
      kept("query-secret", "DEBUG pool: Connection(db=0,password=None,host=localhost) ready",
           "DEBUG pool: Connection(db=0,password=*** ready"),
      kept("query-secret", "Settings(debug=False,password=None,host=localhost,port=5432)",
           "Settings(debug=False,password=***"),
      kept("query-secret", "psycopg2.connect(dbname=app,user=app,password=None,host=db)",
           "psycopg2.connect(dbname=app,user=app,password=***"),
      kept("kubernetes-secret-data", "apiVersion: v1\nkind: Secret\nmetadata:\n  name: ca\ntype: Opaque\nstringData:\n"
                                     "  ca.crt: |\n    -----BEGIN CERTIFICATE-----\n    " +
                                         wrapped(certificate_body, 64, "\n    ") + "\n    -----END CERTIFICATE-----\n"),
      kept("kubernetes-secret-data", "kind: Secret\nstringData:\n  tls.crt: |\n    -----BEGIN CERTIFICATE-----\n    " +
                                         wrapped(certificate_body, 64, "\n    ") +
                                         "\n    -----END CERTIFICATE-----\n  ca.pem: \"-----BEGIN CERTIFICATE-----\\n" +
                                         certificate_body.substr(0, 64) + "\\n-----END CERTIFICATE-----\"\n"),
      hiding("kind: Secret\nstringData:\n  tls.key: |\n    -----BEGIN EC PRIVATE KEY-----\n    " +
                 wrapped(certificate_body, 64, "\n    ") + "\n    -----END EC PRIVATE KEY-----\n",
             certificate_body.substr(64, 40)),
      hiding("kind: Secret\nstringData:\n  app.yaml: |\n    user: app\n    password: " + value + "\n", value,
             "kubernetes-secret-data"),
      // Service tokens by their documented prefixes and URL shapes.
      refused("segment-token", "sgp_" + alnum(64, 607), alnum(64, 607)),
      refused("posthog-personal-key", "phx_" + alnum(43, 608), alnum(43, 608)),
      refused("sourcegraph-key", "slk_" + hex(64, 609), hex(64, 609)),
      refused("hubspot-token", "pat-na2-" + uuid, uuid),
      refused("riot-api-key", "RGAPI-" + uuid, uuid),
      refused("zuplo-key", "zpka_" + hex(32, 610) + "_" + hex(8, 611), hex(32, 610)),
      refused("apify-token", "apify_api_" + alnum(36, 612), alnum(36, 612)),
      refused("alchemy-url-key", "https://eth-mainnet.g.alchemy.com/v2/" + url_safe(32, 613), url_safe(32, 613)),
      refused("infura-url-key", "https://mainnet.infura.io/v3/" + hex(32, 614), hex(32, 614)),
      refused("bearer-token", "Bearer: " + value, value),
      refused("zapier-webhook", "ZAPIER_HOOK=https://hooks.zapier.com/hooks/catch/" + std::to_string(4815162) + "/" +
                                    lower_alnum(7, 615) + "/",
              lower_alnum(7, 615)),
      refused("ifttt-webhook", "curl -X POST https://maker.ifttt.com/trigger/build_failed/with/key/" + url_safe(22, 616),
              url_safe(22, 616)),
      refused("tavily-key", "export TAVILY_API_KEY=tvly-" + alnum(32, 617), alnum(32, 617)),
      refused("pinecone-key", "PINECONE_API_KEY=pcsk_" + alnum(6, 618) + "_" + alnum(64, 619), alnum(64, 619)),
      refused("neon-api-key", "neonctl projects list --api-key napi_" + lower_alnum(64, 620), lower_alnum(64, 620)),
      refused("quicknode-url-key", "SOLANA_RPC=https://frosty-snow.solana-mainnet.quiknode.pro/" + hex(40, 621) + "/",
              hex(40, 621)),
      kept("", "import { PostHog } from 'posthog-node'; const client = new PostHog(phc_projectKey);"),
      kept("", "https://docs.alchemy.com/reference/api-overview#v2"),
      kept("", "See https://mainnet.infura.io/v3/YOUR-PROJECT-ID for the endpoint"),
      // A string with one escaped quote is code: its quotes stay quotes.
      kept("", "// the string the word stands in (`passwordLabel:\"Password:\",submit…`).\n"
               R"(  while (begin > start && !one_of(text[begin - 1], " \t\n\v\f\r\"'`<>")) {)"),
  };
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
       "***PRIVATE_KEY***\n", "", true, "private-key-block"},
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
       "postgres://***:***@db.internal:5432/app", "", true, "url-user-password"},
      {"DATABASE_URL=mysql://root:s3cr3t@127.0.0.1/db", "DATABASE_URL=mysql://***:***@127.0.0.1/db"},
      {"redis://:hunter2hunter2@cache:6379/0", "redis://***:***@cache:6379/0"},
      {"amqps://guest:guest@rabbit/vhost", "amqps://***:***@rabbit/vhost"},
      {"mongodb+srv://app:pw0rd@cluster0.example.net/test",
       "mongodb+srv://***:***@cluster0.example.net/test"},
      // Keys and tokens.
      {"key=AIzaSyD-9tSrke72PouQMnMX-a7eZSW0jkFMBWY", "key=***GOOGLE_API_KEY***", "", true,
       "google-api-key"},
      {"AKIAIOSFODNN7EXAMPLE", "***AWS_ACCESS_KEY***", "", true, "aws-access-key-id"},
      {"role AROAJ2UCCR6DPCEXAMPL", "role ***AWS_ACCESS_KEY***", "", true, "aws-key-id"},
      {"xoxb-123456789012-1234567890123-AbCdEfGhIjKlMnOpQrStUvWx", "***SLACK_TOKEN***", "", true,
       "slack-token"},
      {"xapp-1-A0123456789-1234567890123-abcdef0123456789", "***SLACK_TOKEN***", "", true,
       "slack-app-token"},
      {"sk_live_51H8abcDEFghiJKLmnoPQRstu", "***STRIPE_KEY***", "", true, "stripe-secret-key"},
      {"rk_test_4eC39HqLyjWDarjtT1zdp7dc", "***STRIPE_KEY***"},
      {"whsec_" + alnum40.substr(0, 32), "***STRIPE_KEY***", "", true, "stripe-webhook-secret"},
      {"//registry.npmjs.org/:_authToken=npm_" + alnum40.substr(0, 36),
       "//registry.npmjs.org/:_authToken=***"},
      {"NPM_TOKEN npm_" + alnum40.substr(0, 36), "NPM_TOKEN ***NPM_TOKEN***", "", true, "npm-token"},
      {"glpat-" + alnum40.substr(0, 20), "***GITLAB_TOKEN***"},
      {"gldt-" + alnum40.substr(0, 24), "***GITLAB_TOKEN***", "", true, "gitlab-token"},
      {"glrt-" + alnum40.substr(0, 24), "***GITLAB_TOKEN***"},
      {"GR1348941" + alnum40.substr(0, 20), "***GITLAB_TOKEN***", "", true,
       "gitlab-runner-registration-token"},
      {"ghp_" + alnum40, "***GITHUB_TOKEN***"},  // 40 characters: no tail left
      {"ghp_" + alnum40.substr(0, 36), "***GITHUB_TOKEN***"},
      {"github_pat_11ABCDEFG0123456789_abcdefghijklmnopqrstuvwxyz", "***GITHUB_TOKEN***", "", true,
       "github-fine-grained-token"},
      {"sk-proj-" + alnum40, "***API_KEY***"},
      {"sk-ant-api03-" + alnum40 + "-AA", "***API_KEY***"},
      {"sk-or-v1-0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
       "***API_KEY***", "", true, "openrouter-key"},
      {"hf_" + alnum40.substr(0, 34), "***API_KEY***"},
      {"gsk_" + alnum40 + "abcdefghijkl", "***API_KEY***", "", true, "groq-key"},
      {"xai-" + alnum40 + alnum40, "***API_KEY***", "", true, "xai-key"},
      {"r8_" + alnum40.substr(0, 37), "***API_KEY***", "", true, "replicate-token"},
      {"pplx-" + alnum40 + "abcdefgh", "***API_KEY***", "", true, "perplexity-key"},
      {"jwt eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0."
       "dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U end",
       "jwt ***JWT*** end", "", true, "json-web-token"},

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
             "AAAAIJ8vQ2mR7sXkW3pL0zT9yN4cF6hU1gE5bD8aK2jVqMi", "putty-private-key"),
      hiding("---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\nComment: \"rsa-key\"\nP2/56wAAA+wAAAA3aWYtbW9kbntzaWdue3JzYS1wa2NzMS1zaGExfSxlbmNyeXB0e3JzYS1wa2NzMXYyLW9hZXB9fQ\n---- END SSH2 ENCRYPTED PRIVATE KEY ----",
             "P2/56wAAA+wAAAA3aWYtbW9kbntzaWdue3JzYS1wa2NzMS1zaGExfSxl", "ssh2-private-key"),
      hiding("[Interface]\nAddress = 10.0.0.2/32\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\nListenPort = 51820",
             "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk", "wireguard-key"),
      hiding("[Peer]\nPresharedKey = FpCyhws9cxwWoV4xELtfJvjJN+zQVRPISllRWgeopVE=",
             "FpCyhws9cxwWoV4xELtfJvjJN+zQVRPISllRWgeopVE"),
      hiding("# created: 2024-05-01\nAGE-SECRET-KEY-1QQPHW5WJ6HGCNL7Z0X4VEQJ2U7N5XM9TYQ8E0SGKD3CZ6RLFXVW2SJ7A3YH",
             "QQPHW5WJ6HGCNL7Z0X4VEQJ2U7N5XM9TYQ8E0SGKD3CZ6RLFXVW2SJ7A3YH", "age-secret-key"),
      hiding("users:\n- name: admin\n  user:\n    client-certificate-data: LS0tLS1CRUdJTg==\n"
             "    client-key-data: LS0tLS1CRUdJTiBSU0EgUFJJVkFURSBLRVktLS0tLQpNSUlFb3dJQkFBS0NBUUVB",
             "LS0tLS1CRUdJTiBSU0EgUFJJVkFURSBLRVktLS0tLQpNSUlFb3dJQkFBS0NBUUVB", "kubeconfig-client-key"),
      hiding("MIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gunVTLw7onLRnrq0\n"
             "/IzW7yWR7QkrmBL7jTKEn5u+qKhbwKfBstIs+bMY2Zkp18gnTxKLxoS2tFczGkPLPgizskuemMghRniWaoLcyeh",
             "u1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gunVTLw7onLRnrq0", "private-key-body"),
      hiding("MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7VJTUt9Us8cKjMzEfYyjiWA4R4/M2bS1GB4t7NXp98C3SC6dVMPDu",
             "AoIBAQC7VJTUt9Us8cKjMzEfYyjiWA4R4"),
      hiding("MHcCAQEEIIrYSSNQFaA2Hwf1duRSxKtLYX5CB04fSeQ6tF1aY/PuoAoGCCqGSM49AwEHoUQDQgAE",
             "IIrYSSNQFaA2Hwf1duRSxKtLYX5CB04fSeQ6tF1aY"),
      hiding("b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZWQyNTUxOQAAACDq",
             "AAAAMwAAAAtzc2gtZWQyNTUxOQAAACDq"),
      // Cloud and vault.
      hiding("[default]\naws_access_key_id = ASIAXYZ\naws_session_token = IQoJb3JpZ2luX2VjEHYaCXVzLWVhc3QtMSJHMEUCIQDuzT0Kq5e9w5yDqKj",
             "IQoJb3JpZ2luX2VjEHYaCXVzLWVhc3QtMSJHMEUCIQDuzT0Kq5e9w5yDqKj"),
      hiding("export AWS_SESSION_TOKEN=FwoGZXIvYXdzEBYaDHqa0AP1Rr7Xy+LdJCKrAUX3m8vYt2Qw9Zp4Ln6Kc1Bd7Hs3Mj5Rx8Tg0Uf2Wy4Ea6Io", "FwoGZXIvYXdzEBYaDHqa0AP1Rr7Xy",
             "aws-session-token"),
      hiding("aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "wJalrXUtnFEMI/K7MDENG",
             "aws-secret-access-key"),
      hiding("\"client_secret\": \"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\"", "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"),
      hiding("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", "1a2B3c4D5e6F7g8H9i0JkLmNoPqR", "google-oauth-client-secret"),
      hiding("access token ya29.a0AfH6SMBx3kLm9Qr2Tz7Wv5Yp1Nc8Jd4Hf6Gs0Ek", "a0AfH6SMBx3kLm9Qr2Tz7Wv5Yp1Nc8Jd4Hf6Gs0Ek",
             "google-access-token"),
      hiding("refresh 1//0gLk3mQ9rT2vW5xY8zA1bC4dE7fG0hJ3kL6mN9pQ", "0gLk3mQ9rT2vW5xY8zA1bC4dE7fG0hJ3kL6mN9pQ",
             "google-refresh-token"),
      hiding("DefaultEndpointsProtocol=https;AccountName=penlore;AccountKey=Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw==;EndpointSuffix=core.windows.net",
             "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6", "azure-connection-key"),
      hiding("https://penlore.blob.core.windows.net/c/f.txt?sv=2022-11-02&ss=b&srt=o&sp=r&se=2025-01-01T00:00:00Z&sig=Zx3%2BkLm9Qr2Tz7Wv5Yp1Nc8Jd4Hf6Gs0Ek%3D",
             "Zx3%2BkLm9Qr2Tz7Wv5Yp1Nc8Jd4Hf6Gs0Ek", "azure-sas-signature"),
      hiding("Endpoint=sb://ns.servicebus.windows.net/;SharedAccessKeyName=Root;SharedAccessKey=k3Lm9Qr2Tz7Wv5Yp1Nc8Jd4Hf6Gs0EkAbCdEfGh12=",
             "k3Lm9Qr2Tz7Wv5Yp1Nc8Jd4Hf6Gs0Ek"),
      hiding("AZURE_CLIENT_SECRET=Xk98Q~aBcDeFgHiJkLmNoPqRsTuVwXyZ0123456", "aBcDeFgHiJkLmNoPqRsTuVwXyZ0123456"),
      hiding("value: Xk98Q~aBcDeFgHiJkLmNoPqRsTuVwXyZ0123456", "aBcDeFgHiJkLmNoPqRsTuVwXyZ0123456",
             "azure-client-secret"),
      hiding("LTAI5tFzq8PkW3xY9vB2nM7c  Qx7Lm2Nk9Pw4Rt6Yv8Zb1Cd3Ef5Gh0", "Qx7Lm2Nk9Pw4Rt6Yv8Zb1Cd3Ef5Gh0",
             "alibaba-access-key"),
      hiding("dop_v1_" + hex64, hex64, "digitalocean-token"),
      hiding("VAULT_TOKEN hvs.CAESIJ8vQ2mR7sXkW3pL0zT9yN4cF6hU1gE5bD8aK2jVqMi", "CAESIJ8vQ2mR7sXkW3pL0zT9yN4cF6hU1gE5bD8aK2jVqMi",
             "vault-token"),
      // Chat, mail and registries.
      hiding("bot token MTA4NzY1NDMyMTA5ODc2NTQzMg.GhIjKl.AbCdEfGhIjKlMnOpQrStUvWxYz0123456789ab",
             "GhIjKl.AbCdEfGhIjKlMnOpQrStUvWxYz0123456789ab", "discord-bot-token"),
      hiding("https://discord.com/api/webhooks/1087654321098765432/AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_AbCdEfGhIjKlMnOpQrStUvWxYz0123",
             "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_", "discord-webhook"),
      hiding("TELEGRAM 5432109876:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw0", "AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw0",
             "telegram-bot-token"),
      hiding("https://penlore.webhook.office.com/webhookb2/4f1c-9a/IncomingWebhook/8e2b1a/7d3c-44",
             "IncomingWebhook/8e2b1a", "teams-webhook"),
      hiding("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", "TwL2iGABf9DHoTf-09kqeF8tAmbihYzrnopKc",
             "sendgrid-key"),
      hiding("ATBB3sR9xL7mQ2vN8kP4wT6yZ1cF5hJ0gD3bA9eC", "3sR9xL7mQ2vN8kP4wT6yZ1cF5hJ0gD3bA9eC", "bitbucket-token"),
      hiding("github.com:\n    user: penlore\n    oauth_token: gho_" + alnum40.substr(0, 36), alnum40.substr(0, 36)),
      hiding("hosts:\n  git.example.org:\n    token: " + hex40, hex40, "pair-colon"),
      hiding("password = pypi-AgEIcHlwaS5vcmcCJGI4YjI3ZjE0LTk3ZDAtNGQ3MS05YzVmLTMxNTE4NzcxYzRkNQACKlszLCJ",
             "AgEIcHlwaS5vcmcCJGI4YjI3ZjE0LTk3ZDAtNGQ3MS05YzVm", "pypi-token"),
      hiding("docker login -u me --password-stdin <<< dckr_pat_2b3e36beeb386dfdaacb9b46004", "2b3e36beeb386dfdaacb9b46004",
             "docker-hub-token"),
      hiding("{\"auths\": {\"https://index.docker.io/v1/\": {\"auth\": \"cGVubG9yZTpzM2NyM3RQYXNz\"}}}",
             "cGVubG9yZTpzM2NyM3RQYXNz", "docker-config-auth"),
      hiding("SHOPIFY shpat_" + hex40.substr(0, 32), hex40.substr(0, 32), "shopify-token"),
      hiding("mailgun key-" + hex40.substr(0, 32), hex40.substr(0, 32)),
      // Connection strings and passwords on a command line.
      hiding("Server=db;Database=app;User Id=sa;Password=Str0ng!Passw0rd;", "Str0ng!Passw0rd", "pair-assignment"),
      hiding("jdbc:postgresql://db:5432/app?user=app&password=Pg7xQ2mZ9k", "Pg7xQ2mZ9k", "query-secret"),
      hiding("mysql -u root -pS3cr3tPa55 -h 127.0.0.1 app", "S3cr3tPa55", "mysql-password-option"),
      hiding("curl -u admin:Adm1nPa55w0rd https://api.internal/v1", "Adm1nPa55w0rd"),
      // Credential files.
      hiding("machine api.github.com login penlore password 0p3nS3sam3xyz", "0p3nS3sam3xyz", "netrc-password"),
      hiding("machine git.example.org\n  login alice\n  password Al1ceW0nderland\n\nmachine other.org\n  login bob\n  password B0bBuild3r!",
             "Al1ceW0nderland"),
      hiding("machine git.example.org\n  login alice\n  password Al1ceW0nderland\n\nmachine other.org\n  login bob\n  password B0bBuild3r!",
             "B0bBuild3r!"),
      hiding("localhost:5432:app:penlore:Pg9pass!word", "Pg9pass!word", "pgpass-line"),
      hiding("db.internal:*:*:admin:N0tT0day2024", "N0tT0day2024"),
      hiding("https://penlore:ghs_" + alnum40.substr(0, 36) + "@github.com", alnum40.substr(0, 36)),
      // Name and value pairs.
      hiding("PASSWORD = 'Sup3r-S3cret-Value'", "Sup3r-S3cret-Value"),
      hiding("DB_PASS=hunter2hunter2", "hunter2hunter2"),
      hiding("passwd=correcthorsebattery", "correcthorsebattery"),
      hiding("client_secret: 8f7e6d5c4b3a29180f1e2d3c", "8f7e6d5c4b3a29180f1e2d3c", "pair-colon"),
      hiding("api_key: " + hex40.substr(0, 32), hex40.substr(0, 32)),
      hiding("secret = 'c2VjcmV0LXZhbHVlLWluLWJhc2U2NA=='", "c2VjcmV0LXZhbHVlLWluLWJhc2U2NA"),
      hiding("SECRET_KEY = 'django-insecure-3x!k9#m2@p7q'", "django-insecure-3x!k9#m2@p7q"),
      hiding("SECRET_KEY_BASE=a8f5f167f44f4964e6c998dee827110c", "a8f5f167f44f4964e6c998dee827110c"),
      hiding("\"clientSecret\": \"s3cr3t value with spaces\"", "s3cr3t value with spaces", "json-secret-value"),
      hiding("dbPassword: Tr0ub4dor&3", "Tr0ub4dor&3", "password-colon"),
      hiding("--db-password=Qwerty!2345", "Qwerty!2345"),
      hiding("private_key: nX4q9Lm2Zk7Pw3Rt", "nX4q9Lm2Zk7Pw3Rt"),
      hiding("_auth=cGVubG9yZTpzM2NyM3Q=", "cGVubG9yZTpzM2NyM3Q"),
      hiding("stripe_key: " + alnum(32, 200), alnum(32, 200)),
      hiding("const apiKey: string = \"" + alnum(24, 201) + "\";", alnum(24, 201)),
      hiding("spring.datasource.password=" + alnum(16, 202), alnum(16, 202)),
      // An environment file's values are written out, whatever they read as.
      hiding("SECRET_KEY=super_secret_value_2024", "super_secret_value_2024"),
      hiding("export DB_PASSWORD=correct_horse_battery", "correct_horse_battery"),
      hiding("stringData:\n  token: " + alnum(24, 203) + "\nkind: Secret", alnum(24, 203), "kubernetes-secret-data"),
      // A random value that prose introduces as a secret.
      hiding("token " + hex40, hex40),
      hiding("the wifi password is Tr0ub4dor&3 for the guests", "Tr0ub4dor&3", "secret-in-prose"),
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
      {"Authorization: Bearer $TOKEN", "", "", false},
      {"X-API-Key: YOUR_API_KEY", "", "", false},
      {"Enter your password: ********", "", "", false},
      // Masked as every `password=` value of a git message is, but no secret.
      {"DB_PASSWORD=${DB_PASSWORD}", "DB_PASSWORD=***", "", false},
      // The forms git's messages have always masked, stand-ins included.
      {"the key's shape: sk-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "the key's shape: ***API_KEY***", "", false},
      {"github_pat_" + std::string(82, 'x'), "***GITHUB_TOKEN***", "", false},
      {"glpat-xxxxxxxxxxxxxxxxxxxx in the examples", "***GITLAB_TOKEN*** in the examples", "", false},
      {"https://john@bitbucket.org/team/repo.git", "https://***@bitbucket.org/team/repo.git", "", false},
      {"GET /callback?access_token=$ACCESS_TOKEN&state=1", "GET /callback?access_token=***&state=1", "", false},
      {"http://git@example.com/owner/repo.git", "http://***@example.com/owner/repo.git", "", false},
      {"{\"token\": \"${TOKEN}\", \"user\": \"me\"}", "{\"token\": \"***\", \"user\": \"me\"}", "", false},
      {"mysql -u root -pPASSWORD -h 127.0.0.1 app", "mysql -u root -p*** -h 127.0.0.1 app", "", false},
      {"api_key: <your api key>", "", "", false},
      {"client_secret: changeme-please", "", "", false},
      {"token_type: bearer\nexpires_in: 3600", "", "", false},
      {"secretName: penlore-tls-certificate", "", "", false},
      {"max_tokens=4096 and tokenizer=sentencepiece", "", "", false},
      {"compass: northwest-by-north", "", "", false},
      {"12:30:45:00:ok-time-stamp", "", "", false},
      // Code that names a secret kept elsewhere.
      {"password = os.environ[\"DB_PASSWORD\"]", "", "", false},
      {"String password = System.getenv(\"DB_PASSWORD\");", "", "", false},
      {"token: ${{ secrets.DEPLOY_TOKEN }}", "", "", false},
      {"password: new_password_from_the_form", "", "", false},
      {"const apiKey = `${prefix}-${suffix}`;", "", "", false},
      {"auth_token = \"Bearer \" + access_token", "", "", false},
      {"primary_key = \"" + hex40 + "\"", "", "", false},
      {"public_key: " + public_b64, "", "", false},
      {"connect(user=\"admin\", password=db_password)", "connect(user=\"admin\", password=***", "", false},
      {"API_KEY=os.environ[\"API_KEY\"]  # the deploy key", "", "", false},
      {"DB_PASSWORD = db_password_from_vault", "", "", false},
      {"if (user.passwordHash == hash(password, salt)) return true;", "", "", false},
      {"const [token, setToken] = useState<string | null>(null);", "", "", false},
      {"passphrase = \" \".join(random.choice(words) for _ in range(6))", "", "", false},
  };
  for (SecretForm form : more) {
    if (!form.secret && form.masked.empty()) form.masked = form.text;
    forms.push_back(std::move(form));
  }
  for (SecretForm& form : seen_forms()) forms.push_back(std::move(form));
  for (SecretForm& form : shape_forms()) forms.push_back(std::move(form));
  for (SecretForm& form : key_forms()) forms.push_back(std::move(form));
  for (SecretForm& form : encoded_key_forms()) forms.push_back(std::move(form));
  for (SecretForm& form : copied_forms()) forms.push_back(std::move(form));
  // Every rule's own examples, both ways.
  for (const SecretRule& rule : secret_rules()) {
    for (std::string_view text : rule.finds) forms.push_back({std::string(text), "", "", true, rule.id});
    for (std::string_view text : rule.keeps) forms.push_back({std::string(text), "", "", false, rule.id});
  }
  return forms;
}

}  // namespace penlore::testing
