// What a private key's block is, in its armour and encoded again: a key
// block whose body holds key material (not elided, not a stand-in), and the
// base64 of a key file (or of a file or JSON that holds one), wrapped or on
// one line, or a key file URL-encoded, as a CI job, a manifest or a
// registry's configuration keeps it. An encoded run holds the key wherever
// it stands; one that decodes to a certificate or a public key holds none.
//
// Pure functions of their input; safe from any number of threads.
#pragma once

#include <string_view>

namespace penlore {

// The body of a key block (`-----BEGIN … PRIVATE KEY-----` and what follows):
// what stands between its BEGIN line's closing dashes and its END line (or
// the end of `block`).
std::string_view key_block_body(std::string_view block);

// Whether a key block's body holds key material: a run of 40 base64
// characters or more, its lines broken by real line breaks, escaped ones
// (`\n`, `\r\n`, `\\n`) or XML's character references (`&#10;`), and
// nothing elided (`...`, `…`) or standing in (`XXXX`, `YOUR-KEY-HERE`).
bool holds_key_material(std::string_view body);

// Whether `text` holds a private key's block: a `BEGIN … PRIVATE KEY`
// (or `PRIVATE KEY BLOCK`) line closed by dashes, and key material in its
// body. A certificate's or a public key's block is none.
bool holds_private_key(std::string_view text);

// The base64 of "-----BEGIN", which starts a group of four at one of three
// places, by how many of the dashes the group before it holds (none, one or
// two): "LS0tLS1CRUdJTi", "LS0tQkVHSU4", "LS0tLUJFR0lO". Each starts with
// "LS0t", the base64 of "---".
inline constexpr std::string_view kBase64Begins[] = {"LS0tLS1CRUdJTi", "LS0tQkVHSU4", "LS0tLUJFR0lO"};

// Whether `run`, base64 (standard or URL-safe, its lines broken or not) or
// URL-encoded text, holds a private key's block once decoded
// (holds_private_key). Base64 is decoded only from where one of
// kBase64Begins stands and only when what follows is long enough to hold a
// key; URL-encoded text from its first five dashes, encoded or not.
bool encodes_private_key(std::string_view run);

// Whether `run` so encoded decodes to armoured blocks none of which is a
// private key's: a certificate, a public key (or a key block without key
// material). Public, or a stand-in: no secret.
bool encodes_public_block(std::string_view run);

}  // namespace penlore
