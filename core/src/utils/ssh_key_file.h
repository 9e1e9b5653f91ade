// Reading SSH key files: the public half of a key, and whether a private key
// is protected by a passphrase. Pure file reads; safe from any thread.
#pragma once

#include <filesystem>
#include <string>

#include "utils/result.h"

namespace penlore {

// The public file of a private key: its path with ".pub" appended, as
// ssh-keygen names it (so "id_ed25519.work" pairs with "id_ed25519.work.pub").
std::filesystem::path public_key_path(const std::filesystem::path& private_key);

// The trimmed content of the key's public file; the file system's error, or
// "stream did not contain valid UTF-8", on failure.
Result<std::string> read_public_key(const std::filesystem::path& private_key);

// The trimmed content of a public key file. Only a regular file (links
// followed) of at most 64 KiB is read: a pipe or device named like a key
// would block the reader, and is refused with "Not a file".
Result<std::string> read_public_key_file(const std::filesystem::path& public_key);

// Whether the private key needs a passphrase: any "ENCRYPTED" marker (older
// armoured formats), or an OpenSSH key whose cipher or key derivation is not
// "none". A text that is not an OpenSSH private key is not encrypted.
Result<bool> key_needs_passphrase(const std::filesystem::path& private_key);

}  // namespace penlore
