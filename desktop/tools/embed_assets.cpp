// Build step: turns the web build folder into a C++ source that defines
// penlore::web_assets(), the embedded asset table. Each file is stored as one
// Brotli stream; scripts get their Content-Security-Policy hash.
//
//   embed_assets <dist folder> <output .cpp>
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + path.string());
  return out.str();
}

std::string brotli(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string script_hash(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, digest, sizeof digest);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

// Shared scripts first, then the main window's entry, then quick-paste's.
int script_rank(const std::string& name) {
  if (name.starts_with("main-")) return 1;
  if (name.starts_with("quickPaste-")) return 2;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: embed_assets <dist folder> <output.cpp>\n";
    return 2;
  }
  try {
    fs::path dist = argv[1];
    struct Entry {
      std::string path, name, compressed;
      std::size_t size;
    };
    std::vector<Entry> entries;
    for (const auto& item : fs::recursive_directory_iterator(dist)) {
      if (!item.is_regular_file()) continue;
      std::string data = read_all(item.path());
      std::string rel = "/" + fs::relative(item.path(), dist).generic_string();
      entries.push_back({rel, item.path().filename().string(), data, data.size()});
    }
    if (entries.empty()) throw std::runtime_error("no files in " + dist.string());
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });

    std::vector<std::pair<int, std::string>> hashes;
    for (auto& e : entries) {
      if (e.path.ends_with(".js")) hashes.emplace_back(script_rank(e.name), script_hash(e.compressed));
      e.compressed = brotli(e.compressed);
    }
    std::stable_sort(hashes.begin(), hashes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    std::ostringstream out;
    out << "// Generated from the web build by embed_assets; do not edit.\n"
        << "#include \"embedded_assets.h\"\n\nnamespace penlore {\nnamespace {\n\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      out << "// " << entries[i].path << "\nconst unsigned char file_" << i << "[] = {";
      const auto& c = entries[i].compressed;
      for (std::size_t j = 0; j < c.size(); ++j) {
        if (j % 24 == 0) out << "\n";
        out << static_cast<unsigned>(static_cast<unsigned char>(c[j])) << ",";
      }
      out << "\n};\n\n";
    }
    out << "const EmbeddedFile files[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      out << "    {\"" << entries[i].path << "\", file_" << i << ", sizeof file_" << i << ", "
          << entries[i].size << "},\n";
    }
    out << "};\n\n}  // namespace\n\nEmbeddedAssetTable web_assets() {\n  return EmbeddedAssetTable{files, {";
    for (const auto& [rank, hash] : hashes) out << "\"" << hash << "\", ";
    out << "}};\n}\n\n}  // namespace penlore\n";

    std::string text = out.str();
    fs::path target = argv[2];
    // Leave an unchanged output alone so that nothing recompiles needlessly.
    if (fs::exists(target) && read_all(target) == text) return 0;
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) throw std::runtime_error("cannot write " + target.string());
  } catch (const std::exception& e) {
    std::cerr << "embed_assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
