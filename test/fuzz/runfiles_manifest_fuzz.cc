// Fuzz target: the runfiles manifest's check and lookups. Loading counts
// the lines that a plain line splitter finds, or ends the run with the
// message for the first line without a blank; lookups answer as a search
// of those lines does (the first line of a runfiles path wins), each line
// read as UTF-8 when all of it is UTF-8, else one character per byte; the
// line visitor sees every line's bytes. The file may be rewritten, or
// removed, between the check and the first lookup: the lookups then answer
// from the file as it is then, or end the run as loading would have.
//
// Input: the manifest, then optionally "\0\0\0" and the file as rewritten
// ("\x7f" alone: removed), then optionally "\0\0\0" and more runfiles paths
// to look up, one a line (see UnitsOfBytes).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/runfiles/runfiles_manifest.h"
#include "test/fuzz/fuzz_support.h"
#include "test/fuzz/win32/stand_in.h"

namespace korvat::fuzz {
namespace {

constexpr wchar_t kOpenedPath[] = L"\\\\?\\C:\\fuzz\\app.exe.runfiles\\MANIFEST";
constexpr wchar_t kPath[] = L"C:\\fuzz\\app.exe.runfiles\\MANIFEST";
constexpr wchar_t kShownPath[] = L"C:/fuzz/app.exe.runfiles/MANIFEST";

struct Line {
  std::string bytes;  // without its line end
  size_t blank;       // npos when it has none
};

// The lines of a file read in the C runtime's text mode, which turns a
// carriage return and line feed into a line feed (its fopen
// documentation): each line ends at a line feed, which takes a carriage
// return directly before it along; the last needs no line feed (and keeps
// a carriage return at the very end).
std::vector<Line> SplitLines(const std::string& file) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < file.size()) {
    size_t end = file.find('\n', start);
    const bool fed = end != std::string::npos;
    if (!fed) end = file.size();
    size_t text_end = end;
    if (fed && text_end > start && file[text_end - 1] == '\r') --text_end;
    const std::string bytes = file.substr(start, text_end - start);
    lines.push_back({bytes, bytes.find(' ')});
    start = end + 1;
  }
  return lines;
}

// How a line's bytes read: the whole line as UTF-8 when it is UTF-8, else
// each byte as the character of its value.
bool ReadsAsUtf8(const std::string& line) {
  std::wstring ignored;
  return DecodeUtf8Units(line, &ignored);
}

std::wstring ReadAs(const std::string& bytes, bool utf8) {
  std::wstring text;
  if (utf8 && DecodeUtf8Units(bytes, &text)) return text;
  return Widened(bytes);
}

// What a manifest gives: its lines, or the message of the run's end.
struct Manifest {
  std::vector<Line> lines;
  bool ended = false;
  std::string error;  // standard error's bytes when ended
};

std::string ErrorLine(const std::wstring& message) {
  std::wstring line;
  for (const wchar_t c : L"LAUNCHER ERROR: " + message + L"\n") {
    if (c == L'\n') line += L'\r';
    line += c;
  }
  return Utf8OfUnits(line);
}

Manifest Expected(const std::string* file) {
  Manifest manifest;
  if (file == nullptr) {
    manifest.ended = true;
    manifest.error = ErrorLine(std::wstring(L"Couldn't open MANIFEST file: ") + kShownPath);
    return manifest;
  }
  manifest.lines = SplitLines(*file);
  for (const Line& line : manifest.lines) {
    if (line.blank == std::string::npos) {
      manifest.ended = true;
      manifest.error = ErrorLine(L"Wrong MANIFEST format at line: " + ReadAs(line.bytes, true));
      break;
    }
  }
  return manifest;
}

// The real path of the first line whose runfiles path reads as `key`.
bool ExpectedLookup(const Manifest& manifest, const std::wstring& key, std::wstring* real_path) {
  for (const Line& line : manifest.lines) {
    const bool utf8 = ReadsAsUtf8(line.bytes);
    if (ReadAs(line.bytes.substr(0, line.blank), utf8) == key) {
      *real_path = ReadAs(line.bytes.substr(line.blank + 1), utf8);
      return true;
    }
  }
  return false;
}

// Every line's runfiles path, and changed forms of it.
std::vector<std::wstring> KeysToLookUp(const Manifest& manifest, const std::string& extra) {
  std::vector<std::wstring> keys;
  for (const Line& line : manifest.lines) {
    if (line.blank == std::string::npos) continue;
    const std::wstring key = ReadAs(line.bytes.substr(0, line.blank), ReadsAsUtf8(line.bytes));
    keys.push_back(key);
    keys.push_back(key + L"x");
    if (!key.empty()) keys.push_back(key.substr(0, key.size() - 1));
    if (keys.size() > 64) break;
  }
  for (const std::string_view line : SplitAt(extra, '\n')) keys.push_back(UnitsOfBytes(line));
  return keys;
}

void CheckLookups(const korvat::launcher::ManifestEntries& entries, const Manifest& loaded,
                  const std::string* current, const std::string& extra) {
  const Manifest now = Expected(current);
  // Keys of the lines as loaded and as they are now.
  std::vector<std::wstring> keys = KeysToLookUp(loaded, extra);
  for (const std::wstring& key : KeysToLookUp(now, "")) keys.push_back(key);

  size_t looked_up = 0;
  int exit_code = 0;
  const bool returned = RunProcess(
      [&] {
        for (const std::wstring& key : keys) {
          std::wstring real_path = L"untouched";
          const bool found = entries.FindOrExit(key, &real_path);
          ++looked_up;
          std::wstring expected_path;
          // A manifest without lines is never looked at again.
          const bool expected_found = !loaded.lines.empty() && ExpectedLookup(now, key, &expected_path);
          FUZZ_EXPECT(found == expected_found, Shown(key));
          if (found) FUZZ_EXPECT(real_path == expected_path, Shown(key) << " gives " << Shown(real_path));
        }
        if (loaded.lines.empty()) return;
        std::vector<std::string> visited;
        entries.ForEachLineOrExit([&](std::string_view runfiles_path, std::string_view real_path) {
          visited.push_back(std::string(runfiles_path) + ' ' + std::string(real_path));
        });
        FUZZ_EXPECT(visited.size() == now.lines.size(), visited.size() << " lines visited");
        for (size_t i = 0; i < visited.size(); ++i) {
          FUZZ_EXPECT(visited[i] == now.lines[i].bytes, "line " << i << ": " << Shown(visited[i]));
        }
        FUZZ_EXPECT(entries.bytes() == *current, "the mapped bytes");
      },
      &exit_code);
  if (!returned) {
    // Only a lookup maps the file again, and only the first one can fail.
    FUZZ_EXPECT(now.ended && looked_up == 0 && exit_code == 1 && StandardError() == now.error,
                Shown(StandardError()) << " after " << looked_up << " lookups");
    return;
  }
  FUZZ_EXPECT(loaded.lines.empty() || !now.ended, "the changed file was taken");
  FUZZ_EXPECT(StandardError().empty() && OpenHandleCount() == 0, Shown(StandardError()));
}

}  // namespace
}  // namespace korvat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvat::fuzz;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string separator("\0\0\0", 3);
  const size_t first_end = input.find(separator);
  const std::string file = input.substr(0, first_end);
  bool rewritten = false;
  std::string rewrite;
  std::string extra;
  if (first_end != std::string::npos) {
    rewritten = true;
    const size_t second_end = input.find(separator, first_end + 3);
    rewrite = input.substr(first_end + 3, second_end - (first_end + 3));
    if (second_end != std::string::npos) extra = input.substr(second_end + 3);
  }

  StartProcess();
  PutFile(kOpenedPath, file);
  korvat::launcher::ManifestEntries entries;
  int exit_code = 0;
  const bool loaded_ok =
      RunProcess([&] { korvat::launcher::LoadManifestOrExit(entries, kPath, kShownPath); }, &exit_code);
  const Manifest loaded = Expected(&file);
  if (loaded.ended) {
    FUZZ_EXPECT(!loaded_ok && exit_code == 1 && StandardError() == loaded.error,
                Shown(StandardError()) << " instead of " << Shown(loaded.error));
    return 0;
  }
  FUZZ_EXPECT(loaded_ok && StandardError().empty() && OpenHandleCount() == 0,
              Shown(StandardError()));
  FUZZ_EXPECT(entries.line_count() == loaded.lines.size() &&
                  entries.empty() == loaded.lines.empty(),
              entries.line_count() << " lines instead of " << loaded.lines.size());

  const std::string* current = &file;
  if (rewritten && rewrite == "\x7f") {
    RemoveFile(kOpenedPath);
    current = nullptr;
  } else if (rewritten) {
    PutFile(kOpenedPath, rewrite);
    current = &rewrite;
  }
  CheckLookups(entries, loaded, current, extra);
  return 0;
}
