/*
 * Turns manifest text into an UpdateManifest for one platform, stopping at the first member that
 * is missing or of the wrong kind. The top-level members are picked out first, then version,
 * optional texts and the platform's package are checked in turn. The signature is only decoded
 * here; nothing is verified against a key.
 */
#include "updater/update_manifest.h"

#include <algorithm>

#include <fmt/format.h>

#include "capture/strict_json.h"
#include "utils/base64.h"
#include "utils/build_info.h"

namespace penlore {
namespace {

Error invalid(std::string_view why) { return make_error(fmt::format("The release manifest is invalid: {}", why)); }

// An optional text member: absent or null gives none, a text gives it, any
// other value is an error.
Result<std::optional<std::string>> optional_text(const std::optional<StrictJson>& member,
                                                 std::string_view name) {
  // An empty optional here is a success, distinct from the error below; callers test the Result
  // first and then store the optional as it is.
  if (!member || member->is_null()) return std::optional<std::string>();
  if (const std::string* text = json_string(*member)) return std::optional<std::string>(*text);
  return invalid(fmt::format("`{}` is not a text", name));
}

Result<UpdatePackage> read_package(const StrictJson& entry, std::string_view platform) {
  if (!entry.is_object()) return invalid(fmt::format("`platforms.{}` is not an object", platform));
  auto url = entry.find("url");
  auto signature = entry.find("signature");
  // The comparison with end() must come first, as the iterator may not be read otherwise. A value
  // of the wrong type gets the same message as an absent one.
  if (url == entry.end() || !url->is_string()) return invalid(fmt::format("`platforms.{}.url` is missing", platform));
  if (signature == entry.end() || !signature->is_string()) {
    return invalid(fmt::format("`platforms.{}.signature` is missing", platform));
  }
  UpdatePackage package{url->get<std::string>(), {}};
  if (!package.url.starts_with("https://")) return invalid("the package address is not an https address");
  // This removes only the outer Base64 layer. The result is the text of a signature file, whose
  // signature lines are Base64 again and are decoded by parse_minisign_signature.
  auto decoded = decode_base64_canonical(signature->get<std::string>());
  if (!decoded) return invalid(fmt::format("the signature is not Base64: {}", decoded.error()));
  package.signature = std::move(decoded).value();
  return package;
}

}  // namespace

std::string update_platform() {
  std::string platform = build_platform();
  // A build platform of "linux/x86_64" becomes "linux-x86_64", the form used as a key under
  // `platforms`.
  std::replace(platform.begin(), platform.end(), '/', '-');
  return platform;
}

Result<UpdateManifest> parse_update_manifest(std::string_view text, std::string_view platform) {
  auto members = parse_json_members(text, {"version", "notes", "pub_date", "platforms"}, NestedDuplicates::kReject);
  if (!members) return invalid("not one JSON object with unique keys");
  // The results are read by position in the list of names above, so a change to that list must be
  // matched in these indexes.
  const std::optional<StrictJson>& version = (*members)[0];
  const std::optional<StrictJson>& notes = (*members)[1];
  const std::optional<StrictJson>& pub_date = (*members)[2];
  const std::optional<StrictJson>& platforms = (*members)[3];

  UpdateManifest manifest;
  // A null pointer stands for both an absent version and one that is not a text.
  const std::string* version_text = version ? json_string(*version) : nullptr;
  if (!version_text) return invalid("`version` is missing");
  auto parsed = parse_semver(*version_text);
  if (!parsed) return invalid(parsed.error());
  manifest.version_text = *version_text;
  manifest.version = std::move(parsed).value();

  auto notes_text = optional_text(notes, "notes");
  if (!notes_text) return notes_text.err();
  manifest.notes = std::move(notes_text).value();
  auto date_text = optional_text(pub_date, "pub_date");
  if (!date_text) return date_text.err();
  manifest.pub_date = std::move(date_text).value();

  if (!platforms || !platforms->is_object()) return invalid("`platforms` is missing");
  // A platform without an entry is no error: `package` stays empty, so the caller can tell a
  // release without this build from a broken manifest. Entries for other platforms are not checked
  // for their url or signature.
  if (auto entry = platforms->find(std::string(platform)); entry != platforms->end()) {
    auto package = read_package(*entry, platform);
    if (!package) return package.err();
    manifest.package = std::move(package).value();
  }
  return manifest;
}

}  // namespace penlore
