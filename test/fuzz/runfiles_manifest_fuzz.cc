// Fuzz target: the runfiles manifest's check and lookups. Loading counts
// the lines that a plain line splitter finds, or ends the run with the
// message for the first line without a blank (an escaped line, one that
// starts with a blank: without a second one); lookups answer as a search
// of those lines does (the first line of a runfiles path wins, else the
// first of the longest listed path above it), each line read as UTF-8 when
// all of it is UTF-8, else one character per byte, an escaped one's
// "\s", "\n" and "\b" decoded; a relative real path is followed as a link,
// or the run ends with the message of its refusal; many paths looked up at
// once answer as each alone; the line visitor sees every line's bytes. The
// file may be rewritten, or removed, between the check and the first
// lookup: the lookups then answer from the file as it is then, or end the
// run as loading would have.
//
// Input: the manifest, then optionally "\0\0\0" and the file as rewritten
// ("\x7f" alone: removed), then optionally "\0\0\0" and more runfiles paths
// to look up, one a line (see UnitsOfBytes).
#include <cstddef>
#include <cstdint>
#include <cwctype>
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
  bool well_formed;
  // The runfiles path and the real path as written.
  std::string runfiles_path;
  std::string real_path;
};

// The two parts of a line: split at the first blank, or for a line that
// starts with a blank (escaped) at the next one after it.
Line Parsed(const std::string& bytes) {
  Line line{bytes, false, "", ""};
  const bool escaped = !bytes.empty() && bytes[0] == ' ';
  const size_t blank = bytes.find(' ', escaped ? 1 : 0);
  if (blank == std::string::npos) return line;
  line.well_formed = true;
  line.runfiles_path = bytes.substr(escaped ? 1 : 0, blank - (escaped ? 1 : 0));
  line.real_path = bytes.substr(blank + 1);
  return line;
}

bool Escaped(const Line& line) { return !line.bytes.empty() && line.bytes[0] == ' '; }

// An escaped part's text: each "\n" a line feed, "\b" a backslash, and in
// a runfiles path each "\s" a blank, taken from the left.
std::string Unescape(const std::string& text, bool runfiles_path) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string pair = text.substr(i, 2);
    if (pair == "\\n") {
      out += '\n';
    } else if (pair == "\\b") {
      out += '\\';
    } else if (pair == "\\s" && runfiles_path) {
      out += ' ';
    } else {
      out += text[i];
      continue;
    }
    ++i;
  }
  return out;
}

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
    lines.push_back(Parsed(file.substr(start, text_end - start)));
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
    if (!line.well_formed) {
      manifest.ended = true;
      manifest.error = ErrorLine(L"Wrong MANIFEST format at line: " + ReadAs(line.bytes, true));
      break;
    }
  }
  return manifest;
}

// A line's parts as it reads them.
std::wstring KeyOf(const Line& line) {
  return ReadAs(Escaped(line) ? Unescape(line.runfiles_path, true) : line.runfiles_path,
                ReadsAsUtf8(line.bytes));
}

std::wstring RealPathOf(const Line& line) {
  return ReadAs(Escaped(line) ? Unescape(line.real_path, false) : line.real_path,
                ReadsAsUtf8(line.bytes));
}

// The first line whose runfiles path reads as `key`, or null.
const Line* LineOf(const Manifest& manifest, const std::wstring& key) {
  for (const Line& line : manifest.lines) {
    if (KeyOf(line) == key) return &line;
  }
  return nullptr;
}

bool HasLoneSurrogate(const std::wstring& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

// A slash, a backslash, or a drive letter, a colon and either.
bool IsAbsolute(const std::wstring& path) {
  const auto separator = [](wchar_t c) { return c == L'/' || c == L'\\'; };
  return (!path.empty() && separator(path[0])) ||
         (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && separator(path[2]));
}

// What a lookup gives: a real path, nothing, or the end of the run.
struct Answer {
  enum Kind { kFound, kNotFound, kRefused } kind;
  std::wstring text;  // the real path, or the message
};

// The runfiles path that the link at `link` to `target` names, or false
// when it leads above the root: from the link's folder, each segment of
// the target in turn, "." and empty ones passed over, ".." dropping the
// folder's last one.
bool Linked(const std::wstring& link, const std::wstring& target, std::wstring* path) {
  std::vector<std::wstring> folder;
  const size_t slash = link.rfind(L'/');
  std::wstring text = slash == std::wstring::npos ? L"" : link.substr(0, slash);
  std::wstring segment;
  for (size_t i = 0; i <= target.size(); ++i) {
    if (i < target.size() && target[i] != L'/' && target[i] != L'\\') {
      segment += target[i];
      continue;
    }
    if (segment == L"..") {
      if (text.empty()) return false;
      const size_t last = text.rfind(L'/');
      text = last == std::wstring::npos ? L"" : text.substr(0, last);
    } else if (!segment.empty() && segment != L".") {
      text += (text.empty() ? L"" : L"/") + segment;
    }
    segment.clear();
  }
  *path = text;
  return true;
}

// The answer for `key`, reached from the lookup of `asked` after `links`
// links.
Answer ExpectedAnswer(const Manifest& manifest, const std::wstring& asked,
                      const std::wstring& key, int links) {
  if (HasLoneSurrogate(key)) return {Answer::kNotFound, L""};
  size_t listed = key.size();
  const Line* line = LineOf(manifest, key);
  while (line == nullptr && listed > 0) {
    listed = key.rfind(L'/', listed - 1);
    if (listed == std::wstring::npos) break;
    line = LineOf(manifest, key.substr(0, listed));
  }
  if (line == nullptr) return {Answer::kNotFound, L""};
  const std::wstring real_path = RealPathOf(*line);
  const std::wstring rest = key.substr(listed);
  if (real_path.empty() || IsAbsolute(real_path)) return {Answer::kFound, real_path + rest};
  const std::wstring link = key.substr(0, listed);
  const std::wstring refused =
      L"Rlocation failed on " + asked + L": the link " + link + L" -> " + real_path;
  if (links == 32) return {Answer::kRefused, refused + L" makes more than 32 links in a row"};
  std::wstring next;
  if (!Linked(link, real_path, &next)) {
    return {Answer::kRefused, refused + L" leads above the runfiles root"};
  }
  // The root itself has no real path; below it, the rest names the path.
  next += next.empty() && !rest.empty() ? rest.substr(1) : rest;
  if (next.empty()) {
    return {Answer::kRefused, refused + L" leads to the runfiles root, which has no real path"};
  }
  const Answer answer = ExpectedAnswer(manifest, asked, next, links + 1);
  if (answer.kind == Answer::kNotFound) {
    return {Answer::kRefused, refused + L" leads to no path in MANIFEST file"};
  }
  return answer;
}

// Every line's runfiles path, and changed forms of it.
std::vector<std::wstring> KeysToLookUp(const Manifest& manifest, const std::string& extra) {
  std::vector<std::wstring> keys;
  for (const Line& line : manifest.lines) {
    if (!line.well_formed) continue;
    const std::wstring key = KeyOf(line);
    keys.push_back(key);
    keys.push_back(key + L"x");
    keys.push_back(key + L"/x");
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

  // The answers up to the first refusal, which ends the run. A manifest
  // without lines is never looked at again.
  std::vector<Answer> answers;
  for (const std::wstring& key : keys) {
    answers.push_back(loaded.lines.empty() || now.ended
                          ? Answer{Answer::kNotFound, L""}
                          : ExpectedAnswer(now, key, key, 0));
    if (answers.back().kind == Answer::kRefused) break;
  }
  const bool refused = !answers.empty() && answers.back().kind == Answer::kRefused;

  size_t looked_up = 0;
  int exit_code = 0;
  const bool returned = RunProcess(
      [&] {
        for (size_t i = 0; i < answers.size(); ++i) {
          std::wstring real_path = L"untouched";
          const bool found = entries.FindOrExit(keys[i], &real_path);
          ++looked_up;
          FUZZ_EXPECT(found == (answers[i].kind == Answer::kFound), Shown(keys[i]));
          if (found) {
            FUZZ_EXPECT(real_path == answers[i].text,
                        Shown(keys[i]) << " gives " << Shown(real_path));
          }
        }
        if (loaded.lines.empty()) return;
        // All at once, one of them found before.
        std::vector<korvat::launcher::ManifestLookup> lookups;
        for (const std::wstring& key : keys) lookups.push_back({key, false, L""});
        lookups.push_back({L"given", true, L"given"});
        entries.FindEachOrExit(lookups.data(), lookups.size());
        for (size_t i = 0; i < answers.size(); ++i) {
          FUZZ_EXPECT(lookups[i].found == (answers[i].kind == Answer::kFound) &&
                          (!lookups[i].found || lookups[i].real_path == answers[i].text),
                      "at once: " << Shown(keys[i]) << " gives " << Shown(lookups[i].real_path));
        }
        FUZZ_EXPECT(lookups.back().found && lookups.back().real_path == L"given", "the found one");
        std::vector<std::string> visited;
        entries.ForEachLineOrExit([&](std::string_view runfiles_path, std::string_view real_path) {
          visited.push_back(std::string(runfiles_path) + ' ' + std::string(real_path));
        });
        FUZZ_EXPECT(visited.size() == now.lines.size(), visited.size() << " lines visited");
        for (size_t i = 0; i < visited.size(); ++i) {
          const std::string line = (Escaped(now.lines[i]) ? " " : "") + visited[i];
          FUZZ_EXPECT(line == now.lines[i].bytes, "line " << i << ": " << Shown(visited[i]));
        }
      },
      &exit_code);
  if (!returned) {
    // Only a lookup maps the file again, and only the first one can fail;
    // a refused link ends the lookup of its path.
    const bool ended_by_file = now.ended && looked_up == 0 && StandardError() == now.error;
    const bool ended_by_link = refused && looked_up + 1 == answers.size() &&
                               StandardError() == ErrorLine(answers.back().text);
    FUZZ_EXPECT(exit_code == 1 && (ended_by_file || ended_by_link),
                Shown(StandardError()) << " after " << looked_up << " lookups");
    return;
  }
  FUZZ_EXPECT(!refused, "a refused link was followed");
  FUZZ_EXPECT(loaded.lines.empty() || !now.ended, "the changed file was taken");
  FUZZ_EXPECT(StandardError().empty() && OpenHandleCount() == 0, Shown(StandardError()));
  // Every use lets go of the file again.
  FUZZ_EXPECT(MappedViewCount() == 0, MappedViewCount() << " views left mapped");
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
