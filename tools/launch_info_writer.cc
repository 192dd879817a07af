#include "tools/launch_info_writer.h"

#include <cstdio>
#include <memory>
#include <set>
#include <system_error>

#include "launch_info_format/launch_info_block.h"

namespace korvat::tools {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenFile(const std::filesystem::path& path, bool write) {
#ifdef _WIN32
  return FilePtr(_wfopen(path.c_str(), write ? L"wb" : L"rb"));
#else
  return FilePtr(std::fopen(path.c_str(), write ? "wb" : "rb"));
#endif
}

bool CopyAndAppend(const std::filesystem::path& base,
                   const std::filesystem::path& out, const std::string& block,
                   std::string* error) {
  FilePtr in = OpenFile(base, false);
  if (!in) {
    *error = "cannot open " + base.string();
    return false;
  }
  const int64_t base_size = launch_info_format::FileSize(in.get());
  if (base_size < 0) {
    *error = "cannot read " + base.string();
    return false;
  }
  const launch_info_format::CertificateTable table =
      launch_info_format::FindCertificateTable(in.get(), base_size);
  // Bytes appended to a signed image fall outside its signature, and its
  // certificate table would be carried into the copy, stale.
  if (table.size > 0) {
    *error = base.string() +
             " is signed; stamping would break its signature: stamp first, "
             "then sign";
    return false;
  }
  if (std::fseek(in.get(), 0, SEEK_SET) != 0) {
    *error = "cannot read " + base.string();
    return false;
  }
  const std::string padding(
      table.is_pe_image
          ? launch_info_format::AlignmentPadding(base_size, block.size())
          : 0,
      '\0');
  FilePtr copy = OpenFile(out, true);
  if (!copy) {
    *error = "cannot create " + out.string();
    return false;
  }
  char buffer[1 << 16];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof(buffer), in.get())) > 0) {
    if (std::fwrite(buffer, 1, count, copy.get()) != count) {
      *error = "cannot write " + out.string();
      return false;
    }
  }
  if (std::ferror(in.get())) {
    *error = "cannot read " + base.string();
    return false;
  }
  const std::string field = launch_info_format::EncodeLengthField(
      static_cast<int64_t>(block.size() + padding.size()));
  if (std::fwrite(block.data(), 1, block.size(), copy.get()) != block.size() ||
      std::fwrite(padding.data(), 1, padding.size(), copy.get()) !=
          padding.size() ||
      std::fwrite(field.data(), 1, field.size(), copy.get()) != field.size() ||
      std::fclose(copy.release()) != 0) {
    *error = "cannot write " + out.string();
    return false;
  }
  return true;
}

}  // namespace

bool EncodeLaunchInfo(const LaunchInfoEntries& entries, std::string* block,
                      std::string* error) {
  std::set<std::string> keys;
  std::string encoded;
  for (const auto& [key, value] : entries) {
    if (key.empty()) {
      *error = "empty key in entry \"=" + value + "\"";
      return false;
    }
    if (key.find('=') != std::string::npos) {
      *error = "key \"" + key + "\" contains \"=\"";
      return false;
    }
    if (key.find('\0') != std::string::npos ||
        value.find('\0') != std::string::npos) {
      *error = "NUL byte in the entry for key \"" + key.substr(0, key.find('\0')) + "\"";
      return false;
    }
    if (!keys.insert(key).second) {
      *error = "duplicate key \"" + key + "\"";
      return false;
    }
    encoded += key;
    encoded += '=';
    encoded += value;
    encoded += '\0';
  }
  *block = std::move(encoded);
  return true;
}

bool WriteStampedLauncher(const std::filesystem::path& base,
                          const std::filesystem::path& out,
                          const std::string& block, std::string* error) {
  std::filesystem::path partial = out;
  partial += ".partial";
  if (!CopyAndAppend(base, partial, block, error)) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return false;
  }
  std::error_code failure;
  std::filesystem::rename(partial, out, failure);
  if (failure) {
    *error = "cannot rename " + partial.string() + " to " + out.string() +
             ": " + failure.message();
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return false;
  }
  return true;
}

}  // namespace korvat::tools
