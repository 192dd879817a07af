// Fuzz target: the conversion of paths into Windows form. A converted path
// keeps its kind (relative, drive-absolute, rooted on the current drive or
// share, prefixed) and is in the canonical form, so converting it again
// changes nothing; the extended-length form is absolute and prefixed, and
// also converts to itself. The launcher's absolute normal form reads a path
// and its extended-length spelling alike and on one volume, and a path
// made relative to a second one on its volume leads back to it.
//
// Input: one byte that picks the current directory, then the path, then
// optionally a 0x01 byte and the second path (the current directory when
// there is none); see UnitsOfBytes.
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/paths.h"
#include "native/windows/text.h"
#include "test/fuzz/fuzz_support.h"
#include "test/fuzz/win32/stand_in.h"
#include "util/path_windows.h"

namespace korvat::fuzz {
namespace {

using tessel_util::AsExtendedLengthWindowsPath;
using tessel_util::AsWindowsPath;

// A current directory and the root that rooted and relative paths land on
// (as the lower-cased current directory gives it), or none.
struct CurrentDirectory {
  const wchar_t* reported;
  const wchar_t* root;  // null: neither on a drive nor on a share
};

constexpr CurrentDirectory kDirectories[] = {
    {L"C:\\fuzz\\Work", L"c:\\"},
    {L"D:\\", L"d:\\"},
    {L"\\\\Server\\Share\\Work", L"\\\\?\\UNC\\server\\share\\"},
    {L"\\\\?\\E:\\Deep\\Dir", L"e:\\"},
    // Wine's form of a directory outside every drive.
    {L"\\\\?\\unix\\tmp", nullptr},
};

enum class Kind { kEmpty, kNullDevice, kPrefixed, kRefused, kRooted, kDrive, kRelative };

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool IsDrive(const std::wstring& path) {
  return path.size() >= 2 && std::iswalpha(path[0]) && path[1] == L':';
}

// The kind of an input, up to its first NUL as the conversion reads it:
// network (two separators), drive-relative ("C:x") and Unix-style ("/x")
// paths are refused.
Kind KindOf(const std::wstring& path) {
  const std::wstring text(path.c_str());
  if (path.empty()) return Kind::kEmpty;
  if (text == L"/dev/null" || (text.size() == 3 && (text[0] | 0x20) == L'n' &&
                               (text[1] | 0x20) == L'u' && (text[2] | 0x20) == L'l')) {
    return Kind::kNullDevice;
  }
  if (korvat::native::HasNamespacePrefix(text.c_str())) return Kind::kPrefixed;
  if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) return Kind::kRefused;
  if (IsDrive(text)) return text.size() >= 3 && IsSeparator(text[2]) ? Kind::kDrive : Kind::kRefused;
  if (!text.empty() && text[0] == L'/') return Kind::kRefused;
  if (!text.empty() && text[0] == L'\\') return Kind::kRooted;
  return Kind::kRelative;
}

// The canonical form below a root: backslashes only, no empty, "." or ".."
// segments, no separator at either end.
void ExpectCanonicalSegments(const std::wstring& segments, const std::wstring& result) {
  if (segments.empty()) return;
  FUZZ_EXPECT(segments.find(L'/') == std::wstring::npos, Shown(result));
  FUZZ_EXPECT(segments.find(L'\0') == std::wstring::npos, Shown(result));
  const std::string text = Utf8OfUnits(segments);
  for (const std::string_view piece : SplitAt(text, '\\')) {
    FUZZ_EXPECT(!piece.empty() && piece != "." && piece != "..", Shown(result));
  }
}

// `path` cut at every backslash.
std::vector<std::wstring> Segments(std::wstring_view path) {
  std::vector<std::wstring> segments(1);
  for (const wchar_t c : path) {
    if (c == L'\\') {
      segments.emplace_back();
    } else {
      segments.back() += c;
    }
  }
  return segments;
}

bool SameIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (korvat::native::AsciiLower(a[i]) != korvat::native::AsciiLower(b[i])) return false;
  }
  return true;
}

// Whether a path is in the normal form that a relative path between two
// paths expects: after its volume, names between single backslashes, none
// of them "." or "..", no "/" and no NUL (a "\\?\UNC\" path is kept as
// given, and a "\\.\" one too).
// Where the part after a path's volume starts: 0 without a volume.
size_t AfterVolumeStart(const std::wstring& path) {
  const std::wstring_view volume = launcher::VolumeOf(path);
  if (volume.empty()) return 0;
  return static_cast<size_t>(volume.data() - path.data()) + volume.size();
}

bool IsNormal(const std::wstring& path) {
  if (launcher::VolumeOf(path).empty()) return false;
  const std::wstring_view rest = std::wstring_view(path).substr(AfterVolumeStart(path));
  if (rest.empty() || rest == L"\\") return true;
  if (rest[0] != L'\\' || rest.find_first_of(std::wstring_view(L"/\0", 2)) != std::wstring_view::npos) {
    return false;
  }
  for (const std::wstring& name : Segments(rest.substr(1))) {
    if (name.empty() || name == L"." || name == L"..") return false;
  }
  return true;
}

// The segments of a normal path after its volume.
std::vector<std::wstring> SegmentsAfterVolume(const std::wstring& path) {
  const size_t end = AfterVolumeStart(path);
  std::vector<std::wstring> segments;
  for (std::wstring& segment : Segments(std::wstring_view(path).substr(end))) {
    if (!segment.empty()) segments.push_back(std::move(segment));
  }
  return segments;
}

// The absolute normal form of `path`, and of its extended-length spelling
// `extended`, against the second path `other`.
void CheckVolumes(const std::wstring& path, const std::wstring& extended,
                  const std::wstring& other) {
  using launcher::AbsoluteNormalPath;
  using launcher::OnSameVolume;
  std::wstring normal;
  std::wstring normal_of_extended;
  std::string error;
  std::string extended_error;
  const bool made = AbsoluteNormalPath(path, &normal, &error);
  const bool made_of_extended = AbsoluteNormalPath(extended, &normal_of_extended, &extended_error);
  const std::string shown = Shown(path) + " / " + Shown(extended) + " -> " + Shown(normal) +
                            " / " + Shown(normal_of_extended) + " " + error + " / " + extended_error;
  FUZZ_EXPECT(made == made_of_extended && error == extended_error, shown);
  if (!made) return;
  FUZZ_EXPECT(SameIgnoringAsciiCase(normal, normal_of_extended), shown);
  // On a volume, or a prefixed path other than a drive's, kept as given.
  FUZZ_EXPECT((!launcher::VolumeOf(normal).empty() ||
               (tessel_util::HasNamespacePrefix(normal.c_str()) && normal == path)) &&
                  OnSameVolume(normal, extended) &&
                  OnSameVolume(extended, normal) && OnSameVolume(normal, normal_of_extended),
              shown);

  std::wstring base;
  if (!AbsoluteNormalPath(other, &base, &error)) return;
  std::wstring base_extended;
  if (!tessel_util::AsExtendedLengthWindowsPath(base, &base_extended)) return;
  const bool same_volume = OnSameVolume(normal, base);
  FUZZ_EXPECT(OnSameVolume(extended, base_extended) == same_volume, shown << " and " << Shown(base));
  if (!IsNormal(normal) || !IsNormal(base)) return;
  std::wstring relative;
  const bool computed = launcher::ComputeRelativePath(normal, base, &relative);
  FUZZ_EXPECT(computed == same_volume, shown << " from " << Shown(base));
  if (!computed) return;
  // The same from either spelling, and back to the path from the base.
  std::wstring normal_extended;
  FUZZ_EXPECT(tessel_util::AsExtendedLengthWindowsPath(normal, &normal_extended), shown);
  std::wstring from_extended;
  FUZZ_EXPECT(launcher::ComputeRelativePath(normal_extended, base_extended, &from_extended) &&
                  SameIgnoringAsciiCase(from_extended, relative),
              shown << " from " << Shown(base) << ": " << Shown(relative) << " / "
                    << Shown(from_extended));
  // Resolved as a relative URL is: each ".." leaves one directory.
  std::vector<std::wstring> back = SegmentsAfterVolume(base);
  for (std::wstring& piece : Segments(relative)) {
    if (piece == L"..") {
      FUZZ_EXPECT(!back.empty(), Shown(relative) << " climbs above " << Shown(base));
      back.pop_back();
    } else if (!piece.empty()) {
      back.push_back(std::move(piece));
    }
  }
  const std::vector<std::wstring> expected = SegmentsAfterVolume(normal);
  bool same = back.size() == expected.size();
  for (size_t i = 0; same && i < back.size(); ++i) same = SameIgnoringAsciiCase(back[i], expected[i]);
  FUZZ_EXPECT(same, shown << " from " << Shown(base) << " is " << Shown(relative));
}

// Left out of the absolute normal form's checks: a relative path on a
// share, which it refuses as a network path (it joins the share's
// "\\server\share" form of the current directory), and a prefix before
// neither a drive nor "UNC\", which it drops, leaving a relative path. A
// "\\?\UNC\" path is taken as given, so it is checked only with a server
// and a share that are names.
bool HasAbsoluteNormalForm(const std::wstring& path, const CurrentDirectory& cwd) {
  const Kind kind = KindOf(path);
  if (kind == Kind::kRelative) return std::wcsncmp(cwd.reported, L"\\\\S", 3) != 0;
  if (kind != Kind::kPrefixed || IsDrive(path.substr(4))) return true;
  if (!SameIgnoringAsciiCase(path.substr(4, 4), L"UNC\\")) return false;
  const std::vector<std::wstring> names = Segments(std::wstring_view(path).substr(8));
  const auto is_name = [](const std::wstring& name) {
    return !name.empty() && name != L"." && name != L"..";
  };
  return names.size() >= 2 && is_name(names[0]) && is_name(names[1]);
}

void CheckConversion(const std::wstring& path, const std::wstring& other,
                     const CurrentDirectory& cwd) {
  std::wstring result;
  std::string error;
  const bool converted = AsWindowsPath(path, &result, &error);
  const Kind kind = KindOf(path);
  const std::string shown = Shown(path) + " -> " + Shown(result) + " " + error;
  switch (kind) {
    case Kind::kEmpty:
      FUZZ_EXPECT(converted && result.empty(), shown);
      break;
    case Kind::kNullDevice:
      FUZZ_EXPECT(converted && result == L"NUL", shown);
      break;
    case Kind::kPrefixed:
      FUZZ_EXPECT(converted && result == path, shown);
      break;
    case Kind::kRefused:
      FUZZ_EXPECT(!converted, shown);
      break;
    case Kind::kRooted:
      if (cwd.root == nullptr) {
        FUZZ_EXPECT(!converted, shown);
        break;
      }
      FUZZ_EXPECT(converted && result.rfind(cwd.root, 0) == 0, shown);
      {
        std::wstring segments = result.substr(std::wcslen(cwd.root));
        // On a share, a first segment that reads as a drive keeps the
        // backslash of a bare drive ("\n:" gives "\\?\UNC\s\h\n:\"):
        // the same directory, so left as it is.
        if (segments.size() == 3 && IsDrive(segments) && segments[2] == L'\\') {
          segments.pop_back();
        }
        ExpectCanonicalSegments(segments, result);
      }
      break;
    case Kind::kDrive:
      FUZZ_EXPECT(converted && result.size() >= 3 && result.compare(0, 2, path, 0, 2) == 0 &&
                      result[2] == L'\\',
                  shown);
      ExpectCanonicalSegments(result.substr(3), result);
      break;
    case Kind::kRelative:
      // Refused only when no relative form is left.
      if (!converted) break;
      FUZZ_EXPECT(KindOf(result) == Kind::kRelative || result.empty(), shown);
      ExpectCanonicalSegments(result, result);
      break;
  }
  if (!converted) {
    // The extended form refuses it for the same reason.
    std::string extended_error;
    std::wstring extended;
    FUZZ_EXPECT(!AsExtendedLengthWindowsPath(path, &extended, &extended_error) &&
                    extended_error == error,
                shown << " / " << extended_error);
    return;
  }
  std::wstring again;
  FUZZ_EXPECT(AsWindowsPath(result, &again) && again == result, shown << " -> " << Shown(again));

  std::wstring extended;
  const bool lengthened = AsExtendedLengthWindowsPath(path, &extended, &error);
  const std::string extended_shown = Shown(path) + " => " + Shown(extended) + " " + error;
  if (kind == Kind::kEmpty || kind == Kind::kNullDevice) {
    FUZZ_EXPECT(lengthened && extended == result, extended_shown);
    return;
  }
  if (kind == Kind::kRelative && cwd.root == nullptr) {
    FUZZ_EXPECT(!lengthened, extended_shown);
    return;
  }
  FUZZ_EXPECT(lengthened && korvat::native::HasNamespacePrefix(extended.c_str()), extended_shown);
  if (kind == Kind::kRelative) {
    // Joined to the current directory: on its root, which ".." never
    // climbs above.
    const std::wstring root = cwd.root;
    const std::wstring prefixed = root.rfind(L"\\\\?\\", 0) == 0 ? root : L"\\\\?\\" + root;
    FUZZ_EXPECT(extended.rfind(prefixed, 0) == 0, extended_shown);
  } else {
    const std::wstring expected =
        korvat::native::HasNamespacePrefix(result.c_str()) ? result : L"\\\\?\\" + result;
    FUZZ_EXPECT(extended == expected, extended_shown);
  }
  std::wstring extended_again;
  FUZZ_EXPECT(AsExtendedLengthWindowsPath(extended, &extended_again) && extended_again == extended,
              extended_shown << " => " << Shown(extended_again));
  if (HasAbsoluteNormalForm(path, cwd) && HasAbsoluteNormalForm(other, cwd)) {
    CheckVolumes(path, extended, other);
  }
}

}  // namespace
}  // namespace korvat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvat::fuzz;
  if (size == 0) return 0;
  StartProcess();
  const CurrentDirectory& cwd =
      kDirectories[data[0] % (sizeof(kDirectories) / sizeof(kDirectories[0]))];
  SetCurrentDirectoryText(cwd.reported);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t split = bytes.find('\x01');
  const std::wstring other =
      split == std::string_view::npos ? L"." : UnitsOfBytes(bytes.substr(split + 1));
  CheckConversion(UnitsOfBytes(bytes.substr(0, split)), other, cwd);
  return 0;
}
