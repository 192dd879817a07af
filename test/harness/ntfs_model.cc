/*
 * Serves Win32 file calls from an in-memory tree of nodes, so that code using the file-system seam
 * can be run against directories, junctions and symbolic links that no disk holds. The constructor
 * swaps a table of static functions into the seam, and these forward to the one active model. Each
 * call first passes through Enter, which counts it and runs an action queued for it; path calls
 * then go through Parse and Resolve, while handle calls look the handle up in the tables of open
 * files and searches. Paths that lie outside the root or lead out of it, and handles the model did
 * not issue, go on to the table that was in place before. The destructor puts that table back, so
 * models have to be nested strictly or, as the constructor demands, not at all.
 */
#include "test/harness/ntfs_model.h"

#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace korvat::test {
namespace {

// The I/O manager gives up after this many reparse points in one path
// (STATUS_REPARSE_POINT_NOT_RESOLVED).
constexpr int kMaxReparseHops = 63;
// Counted in wchar_t units, not bytes. It also keeps each valid name short enough for the
// cFileName field that FindFirst fills.
constexpr size_t kMaxComponentLength = 255;
// A 4-byte tag, a 2-byte data length and 2 reserved bytes; the stored length does not count these
// 8 bytes.
constexpr size_t kReparseHeaderSize = 8;
// The header's 8 bytes and four 2-byte fields: offset and length of the substitute name, then of
// the print name. The offsets count from here, not from the start of the data.
constexpr size_t kMountPointPathBuffer = 16;
// A symbolic link's path buffer follows its 4-byte Flags field.
constexpr size_t kSymbolicLinkPathBuffer = 20;
// In bytes. Handles are 8 apart and the base itself is not given out, so one model has room for
// 131,071 of them.
constexpr SIZE_T kHandleSpaceSize = 1 << 20;
// One value for the whole tree, so two handles of the model are told apart by file index alone.
constexpr DWORD kVolumeSerial = 0x4d4f444c;

// For paths that the Win32 layer would still normalise; after a prefix only the backslash
// separates.
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool HasPrefix(const std::wstring& path) {
  return path.size() >= 4 && path[0] == L'\\' &&
         ((path[1] == L'\\' && (path[2] == L'?' || path[2] == L'.')) ||
          (path[1] == L'?' && path[2] == L'?')) &&
         path[3] == L'\\';
}

bool StartsWithNtPrefix(const std::wstring& path) {
  return path.compare(0, 4, L"\\??\\") == 0;
}

// The one case folding used for map keys, the root key and patterns. Lookups and insertions must
// both go through it, or an entry stored under one spelling would not be found under another.
std::wstring Upper(std::wstring text) {
  if (!text.empty()) {
    CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
  }
  return text;
}

// Control characters, separators, wildcards and the colon are refused, and so is the empty name
// that a doubled separator leaves in a prefixed path. "." and ".." pass here; Parse rejects them
// itself.
bool ValidComponent(const std::wstring& name) {
  if (name.empty() || name.size() > kMaxComponentLength) return false;
  for (wchar_t c : name) {
    if (c < 32 || std::wcschr(L"<>:\"/\\|?*", c) != nullptr) return false;
  }
  return true;
}

// A Win32 path without prefix ("X:\..."), normalised the way the Win32
// layer does before the call reaches the file system: both separators, no
// empty, "." or ".." components, trailing dots and spaces dropped.
std::wstring NormalizeDosPath(const std::wstring& path, bool* trailing) {
  // As an example, "M:/a/./b../..\c. " keeps "a", skips ".", trims "b.." to "b", takes "b" away
  // again for "..", and trims the last part to "c", which gives "M:\a\c".
  std::vector<std::wstring> kept;
  std::wstring component;
  auto flush = [&]() {
    // Compared before the trimming below, which would otherwise reduce ".." to nothing and lose
    // the step up. At the drive's root there is nothing to pop, so ".." stays there.
    if (component == L"..") {
      if (!kept.empty()) kept.pop_back();
    } else if (component != L".") {
      while (!component.empty() &&
             (component.back() == L'.' || component.back() == L' ')) {
        component.pop_back();
      }
      if (!component.empty()) kept.push_back(component);
    }
    component.clear();
  };
  // Starts after the drive letter, colon and separator, which Parse has checked to be present.
  for (size_t i = 3; i < path.size(); ++i) {
    if (IsSeparator(path[i])) {
      flush();
    } else {
      component += path[i];
    }
  }
  // The last component has no separator after it to trigger the flush. If the path does end in
  // one, this call sees an empty component and adds nothing.
  flush();
  *trailing = !kept.empty() && IsSeparator(path.back());
  // The separator after the drive is always written, so a path with no components left becomes
  // "M:\", which Parse tells apart from the bare "M:".
  std::wstring result = path.substr(0, 2) + L"\\";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) result += L'\\';
    result += kept[i];
  }
  return result;
}

// Copied bytewise because the fields sit in a byte buffer without guaranteed alignment. The caller
// must have checked that offset + 2 lies within the data.
uint16_t ReadU16(const std::vector<unsigned char>& data, size_t offset) {
  uint16_t value;
  std::memcpy(&value, data.data() + offset, sizeof(value));
  return value;
}

uint32_t ReadU32(const void* data) {
  uint32_t value;
  std::memcpy(&value, data, sizeof(value));
  return value;
}

// Where the names of reparse data with `tag` begin (REPARSE_DATA_BUFFER,
// Microsoft's reparse point reference); 0 for the tags whose data the
// model keeps without reading them.
size_t PathBufferOf(uint32_t tag) {
  if (tag == IO_REPARSE_TAG_MOUNT_POINT) return kMountPointPathBuffer;
  if (tag == IO_REPARSE_TAG_SYMLINK) return kSymbolicLinkPathBuffer;
  return 0;
}

// Does no range checks: it relies on CheckReparseData having accepted the bytes before Control
// stored them. The result has no terminating NUL, since the length field leaves it out, and is at
// least one character long for the same reason that it is in range.
std::wstring SubstituteName(const std::vector<unsigned char>& data) {
  const size_t offset = ReadU16(data, 8);
  const size_t length = ReadU16(data, 10);
  std::wstring name(length / sizeof(wchar_t), L'\0');
  std::memcpy(&name[0], data.data() + PathBufferOf(ReadU32(data.data())) + offset,
              length);
  return name;
}

// What FSCTL_SET_REPARSE_POINT checks of reparse data before it stores
// them: the names of a mount point or a symbolic link lie within the data;
// the data of other tags are kept as they are.
DWORD CheckReparseData(const unsigned char* in, DWORD size) {
  // The size is tested before anything is read, so the tag and length fields below are known to
  // exist.
  if (in == nullptr || size < kReparseHeaderSize ||
      size > MAXIMUM_REPARSE_DATA_BUFFER_SIZE) {
    return ERROR_INVALID_REPARSE_DATA;
  }
  const std::vector<unsigned char> data(in, in + size);
  const size_t data_length = ReadU16(data, 4);
  if (data_length + kReparseHeaderSize != size) {
    return ERROR_INVALID_REPARSE_DATA;
  }
  const size_t path_buffer = PathBufferOf(ReadU32(in));
  if (path_buffer == 0) return ERROR_SUCCESS;
  // Needed before the subtraction, which is unsigned and would wrap to a huge limit for data cut
  // off within the name fields.
  if (size < path_buffer) return ERROR_INVALID_REPARSE_DATA;
  const size_t names = size - path_buffer;
  // Offsets 8 and 12 are the offset fields of the substitute and the print name, each followed by
  // its length. Both values are in bytes and must be even to fall on whole UTF-16 units. In the
  // 44-byte example the print name has offset 18 and length 8, and 26 fits in the 28 bytes of
  // names.
  for (size_t field : {size_t{8}, size_t{12}}) {
    const size_t offset = ReadU16(data, field);
    const size_t length = ReadU16(data, field + 2);
    if (offset % 2 != 0 || length % 2 != 0 || offset + length > names) {
      return ERROR_INVALID_REPARSE_DATA;
    }
  }
  // Only the substitute name is followed, so the print name may be empty but this one may not.
  // Redirect calls front() and back() on it without looking.
  if (ReadU16(data, 10) == 0) return ERROR_INVALID_REPARSE_DATA;
  return ERROR_SUCCESS;
}

// Replaces generic rights by the file rights they stand for, as the system does on opening.
// CheckSharing and Control test specific bits only; a stored GENERIC_WRITE left as it is would
// look like no write access to them.
DWORD SpecificAccess(DWORD access) {
  DWORD specific = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE |
                              GENERIC_ALL | MAXIMUM_ALLOWED);
  if (access & GENERIC_READ) specific |= FILE_GENERIC_READ;
  if (access & GENERIC_WRITE) specific |= FILE_GENERIC_WRITE;
  if (access & GENERIC_EXECUTE) specific |= FILE_GENERIC_EXECUTE;
  if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) specific |= FILE_ALL_ACCESS;
  return specific;
}

// The three kinds of access that sharing is about.
struct DataAccess {
  // Expects access already expanded by SpecificAccess. Executing counts as reading and appending
  // as writing; attribute access sets none of the three.
  bool read, write, remove;
  explicit DataAccess(DWORD access)
      : read((access & (FILE_READ_DATA | FILE_EXECUTE)) != 0),
        write((access & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0),
        remove((access & DELETE) != 0) {}
  bool any() const { return read || write || remove; }
};

// '*' and '?' wildcards, letter case ignored.
bool MatchesPattern(const std::wstring& pattern, const std::wstring& name) {
  const std::wstring p = Upper(pattern);
  const std::wstring n = Upper(name);
  // Greedy matching with one point of return: `star` is the last '*' seen and `resume` the place
  // in the name up to which it has swallowed text. With "a*c" against "abcac", the first "c"
  // matches but leaves "ac" over, so the star takes more and the last "c" ends the match.
  size_t pi = 0, ni = 0, star = std::wstring::npos, resume = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == L'?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == L'*') {
      star = pi++;
      resume = ni;
    } else if (star != std::wstring::npos) {
      // A mismatch after a star lets that star swallow one more character and tries the rest of
      // the pattern again. Earlier stars need no second try, as the latest one can absorb whatever
      // they could have.
      pi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == L'*') ++pi;
  // With the name used up, only stars may be left in the pattern, since they also match nothing.
  return pi == p.size();
}

// Lets a failing call set the last error and return its own failure value in one statement.
template <typename T>
T Fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

}  // namespace

// One file or directory of the tree. The parent's map owns it, and so does each open handle, so it
// outlives its removal for as long as a handle refers to it. Files have no contents here, only a
// name and a state.
struct NtfsModel::Node {
  bool directory = false;
  std::wstring name;
  // Keyed by the upper-case name: NTFS compares names through its upcase
  // table and keeps them as created; listings come in key order.
  std::map<std::wstring, std::shared_ptr<Node>> children;
  // Reparse data as set (a mount point, a symbolic link or another tag);
  // empty: none.
  std::vector<unsigned char> reparse;
  // A flag of its own, because no attribute value could mark "not overridden": 0 and
  // INVALID_FILE_ATTRIBUTES are both values a test may want reported. Path resolution goes by
  // `directory` and `reparse`, so an override changes what is reported and not where paths lead.
  bool overridden = false;
  DWORD override_attributes = 0;
  // Drawn from a counter that only goes up, so an entry made again under an old name is seen to be
  // a different one.
  uint64_t index = 0;
  // Set when the name is taken out of the tree; a handle still open then reports zero links.
  bool removed = false;

  std::shared_ptr<Node> Child(const std::wstring& child_name) const {
    auto found = children.find(Upper(child_name));
    return found == children.end() ? nullptr : found->second;
  }
};

// What one handle holds. `access` is kept in its expanded form, and together with `share` it
// decides which later opens and removals of the same node are refused.
struct NtfsModel::OpenFile {
  std::shared_ptr<Node> node;
  DWORD access;
  DWORD share;
};

// A listing copied in full when the search starts. Entries made or removed while it runs do not
// show up in it, so a caller may delete what it lists.
struct NtfsModel::Search {
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

// With `in_model` false the other members mean nothing and the path belongs to the system.
// `trailing` records a final separator, which is fine after a directory but an error after a file.
struct NtfsModel::ParsedPath {
  bool in_model = false;
  DWORD error = ERROR_SUCCESS;
  std::vector<std::wstring> components;
  bool trailing = false;
};

// Callers look at `system` first, then `error`, then `node` and `parent`. No error with a null
// node means that all but the last component exist, so `parent` and `name` say where a new entry
// would go.
struct NtfsModel::Lookup {
  DWORD error = ERROR_SUCCESS;
  // The path leaves the model (through a junction, or from the start): the
  // call goes to the system with system_path.
  bool system = false;
  std::wstring system_path;
  std::shared_ptr<Node> parent;  // holds the last component; null: the root
  std::wstring name;
  std::shared_ptr<Node> node;  // null when the last component is missing
  bool trailing = false;
};

// The functions in the table are plain function pointers without an object, so they find the model
// through this. It must be set whenever the table is in place.
NtfsModel* NtfsModel::active_ = nullptr;

// Filled by position: the order has to follow the fields of FileSystemCalls.
const native::FileSystemCalls NtfsModel::kModelCalls = {
    &NtfsModel::ModelGetFileAttributesW,
    &NtfsModel::ModelCreateDirectoryW,
    &NtfsModel::ModelRemoveDirectoryW,
    &NtfsModel::ModelDeleteFileW,
    &NtfsModel::ModelCreateFileW,
    &NtfsModel::ModelCloseHandle,
    &NtfsModel::ModelGetFileInformationByHandle,
    &NtfsModel::ModelDeviceIoControl,
    &NtfsModel::ModelFindFirstFileW,
    &NtfsModel::ModelFindNextFileW,
    &NtfsModel::ModelFindClose,
};

NtfsModel::NtfsModel(const std::wstring& root) : root_(std::make_shared<Node>()) {
  if (active_ != nullptr) ADD_FAILURE() << "a second NtfsModel in place";
  // The root is brought to one spelling for comparison: "m:/work/" becomes "M:\WORK". Trimming
  // stops at two characters, so "M:\" becomes "M:" and is known as a whole drive by that length.
  std::wstring key = root;
  while (key.size() > 2 && IsSeparator(key.back())) key.pop_back();
  for (auto& c : key) {
    if (c == L'/') c = L'\\';
  }
  root_key_ = Upper(key);
  root_is_drive_ = root_key_.size() == 2;
  root_->directory = true;
  root_->index = next_file_index_++;
  // Handle values are addresses in a reserved, never committed range: no
  // system handle can take one, so the model knows its own.
  handle_space_ = VirtualAlloc(nullptr, kHandleSpaceSize,
                               MEM_RESERVE | MEM_TOP_DOWN, PAGE_NOACCESS);
  next_handle_ = reinterpret_cast<uintptr_t>(handle_space_);
  // Set before the table is swapped in, since a call arriving through the table uses it at once.
  active_ = this;
  previous_ = &native::ReplaceFileSystemForTesting(kModelCalls);
}

NtfsModel::~NtfsModel() {
  // The table goes back first, while the model can still answer; only then are the active pointer
  // and the handle range given up.
  native::ReplaceFileSystemForTesting(*previous_);
  active_ = nullptr;
  VirtualFree(handle_space_, 0, MEM_RELEASE);
}

// Actions wait in a queue for each kind of call, and each is used up by one call. An action
// returning ERROR_SUCCESS lets the call go ahead, so a test can change the tree just before it, as
// another process might.
void NtfsModel::BeforeNext(FileCall call, std::function<DWORD()> action) {
  before_[static_cast<int>(call)].push_back(std::move(action));
}

void NtfsModel::FailNext(FileCall call, DWORD error) {
  BeforeNext(call, [error] { return error; });
}

// Names the entry itself, also when it is a link. It resolves the path directly and so is neither
// counted as a call nor affected by queued actions.
void NtfsModel::OverrideAttributes(const std::wstring& path, DWORD attributes) {
  const Lookup found = Resolve(path, false, 0);
  if (found.node == nullptr) {
    ADD_FAILURE() << "no model entry to override";
    return;
  }
  found.node->overridden = true;
  found.node->override_attributes = attributes;
}

// Includes calls that failed by a queued action and calls passed on to the system.
int NtfsModel::total_calls() const {
  int total = 0;
  for (int count : calls_) total += count;
  return total;
}

// The result is the error to fail with, or ERROR_SUCCESS to go on. Callers run it before they
// touch any state, so a failure queued for a close, say, leaves the handle open.
DWORD NtfsModel::Enter(FileCall call) {
  const int kind = static_cast<int>(call);
  ++calls_[kind];
  if (before_[kind].empty()) return ERROR_SUCCESS;
  // Taken off the queue before it runs, so an action may itself make file calls or queue more
  // without meeting itself again.
  std::function<DWORD()> action = std::move(before_[kind].front());
  before_[kind].pop_front();
  return action();
}

// Kept apart from the error returned, so a wrong use of a handle stays on record even if the
// caller ignores the failure.
void NtfsModel::Misuse(const std::string& what) { misuse_.push_back(what); }

// Values are not used again after a close, so a handle closed twice is recognised instead of
// hitting a newer one.
HANDLE NtfsModel::NewHandle() {
  next_handle_ += 8;
  return reinterpret_cast<HANDLE>(next_handle_);
}

// Tells whose handle it is, not whether it is open. One closed earlier still counts as the model's
// and is reported by the call instead of being passed to the system.
bool NtfsModel::IsModelHandle(HANDLE handle) const {
  const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  const uintptr_t base = reinterpret_cast<uintptr_t>(handle_space_);
  return value >= base && value < base + kHandleSpaceSize;
}

NtfsModel::ParsedPath NtfsModel::Parse(const std::wstring& path) const {
  ParsedPath parsed;
  std::wstring body;
  bool trailing = false;
  const bool raw = HasPrefix(path);
  if (raw) {
    // Prefixed paths reach the file system as they are.
    body = path.substr(4);
  } else if (path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' &&
             IsSeparator(path[2])) {
    body = NormalizeDosPath(path, &trailing);
  } else {
    return parsed;  // relative, UNC, device: not the model's
  }
  // The prefix alone is not enough: with the root "M:\WORK", the path "M:\workshop" begins alike,
  // but the next character is no separator, so it stays with the system.
  const size_t n = root_key_.size();
  if (Upper(body.substr(0, n)) != root_key_) return parsed;
  std::wstring rest;
  if (body.size() == n) {
    if (root_is_drive_) return parsed;  // "M:" is the volume, not its root
  } else if (body[n] != L'\\') {
    return parsed;
  } else {
    rest = body.substr(n + 1);
  }
  parsed.in_model = true;
  parsed.trailing = trailing;
  if (rest.empty()) return parsed;
  size_t start = 0;
  // Splits at each backslash. An empty piece at the very end only marks a trailing separator,
  // while one in the middle, as in "\\?\M:\a\\b", is kept and fails the name check below.
  while (true) {
    const size_t end = rest.find(L'\\', start);
    const std::wstring component = rest.substr(start, end - start);
    if (end == std::wstring::npos) {
      if (!component.empty()) {
        parsed.components.push_back(component);
      } else {
        parsed.trailing = true;
      }
      break;
    }
    parsed.components.push_back(component);
    start = end + 1;
  }
  for (const std::wstring& component : parsed.components) {
    // "." and ".." are names only the Win32 layer resolves.
    if (!ValidComponent(component) || component == L"." || component == L"..") {
      parsed.error = ERROR_INVALID_NAME;
    }
  }
  return parsed;
}

// Walks the tree from the root and starts over with a new path at each link it has to follow.
// `follow_last` decides only about the last component; links before it are followed in either
// case. `hops` counts the links behind the call, so a junction that leads to itself ends with an
// error after 63 of them.
NtfsModel::Lookup NtfsModel::Resolve(const std::wstring& path, bool follow_last,
                                     int hops) const {
  Lookup found;
  if (hops > kMaxReparseHops) {
    found.error = ERROR_CANT_RESOLVE_FILENAME;
    return found;
  }
  const ParsedPath parsed = Parse(path);
  if (!parsed.in_model) {
    found.system = true;
    found.system_path = path;
    return found;
  }
  if (parsed.error != ERROR_SUCCESS) {
    found.error = parsed.error;
    return found;
  }
  found.trailing = parsed.trailing;
  const std::vector<std::wstring>& components = parsed.components;
  // The root has no parent, and callers recognise it by that.
  if (components.empty()) {
    found.node = root_;
    return found;
  }
  std::shared_ptr<Node> directory = root_;
  // All components but the last must be existing directories. A gap here is "path not found",
  // while a missing last component is left to the caller, which may be about to create it.
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    std::shared_ptr<Node> child = directory->Child(components[i]);
    if (child == nullptr || !child->directory) {
      found.error = ERROR_PATH_NOT_FOUND;
      return found;
    }
    // For "M:\a\link\b\c" this happens at i = 1: the link's folder is "M:\a", and "b" and "c" are
    // what is still to be walked from the target.
    if (!child->reparse.empty()) {
      const std::vector<std::wstring> rest(components.begin() + i + 1,
                                           components.end());
      return Redirect(*child, Folder(components, i), rest, parsed.trailing,
                      follow_last, hops);
    }
    directory = child;
  }
  // The entry is returned as found, so with `follow_last` false a link is described, opened or
  // removed itself.
  found.parent = directory;
  found.name = components.back();
  found.node = directory->Child(found.name);
  if (found.node != nullptr && !found.node->reparse.empty() && follow_last) {
    return Redirect(*found.node, Folder(components, components.size() - 1),
                    {}, parsed.trailing, true, hops);
  }
  return found;
}

// The path of the first `count` components, spelled with the upper-case root key, which makes no
// difference as names are compared without case.
std::wstring NtfsModel::Folder(const std::vector<std::wstring>& components,
                              size_t count) const {
  std::wstring folder = root_key_;
  for (size_t i = 0; i < count; ++i) folder += L'\\' + components[i];
  return folder;
}

NtfsModel::Lookup NtfsModel::Redirect(const Node& link,
                                      const std::wstring& folder,
                                      const std::vector<std::wstring>& rest,
                                      bool trailing, bool follow_last,
                                      int hops) const {
  Lookup found;
  const uint32_t tag = ReadU32(link.reparse.data());
  if (PathBufferOf(tag) == 0) {
    // No filter in the model handles other tags: the I/O manager fails
    // the open (STATUS_IO_REPARSE_TAG_NOT_HANDLED).
    found.error = ERROR_CANT_ACCESS_FILE;
    return found;
  }
  // An absolute target keeps its prefix and is taken as it stands; a relative one becomes a drive
  // path, which Parse normalises, so that ".." in it works.
  std::wstring next = SubstituteName(link.reparse);
  if (tag == IO_REPARSE_TAG_SYMLINK &&
      (ReadU32(link.reparse.data() + 16) & SYMLINK_FLAG_RELATIVE) != 0) {
    // Relative to the link's folder, ".." taken away as the Win32 layer
    // does; a name with a leading separator starts at the link's volume.
    next = next.front() == L'\\' ? folder.substr(0, 2) + next
                                  : folder + L'\\' + next;
  } else if (!StartsWithNtPrefix(next)) {
    found.error = ERROR_PATH_NOT_FOUND;
    return found;
  }
  while (next.size() > 7 && next.back() == L'\\') next.pop_back();
  for (const std::wstring& component : rest) {
    if (next.back() != L'\\') next += L'\\';
    next += component;
  }
  // The separator has to survive the redirection: it makes a file as target an error, and
  // FindFirst appends the name pattern straight to a system path.
  if (trailing && next.back() != L'\\') next += L'\\';
  found = Resolve(next, follow_last, hops + 1);
  if (found.system && StartsWithNtPrefix(found.system_path)) {
    // The same place in the Win32 spelling.
    found.system_path[1] = L'\\';
  }
  return found;
}

// Used for paths, handles and listings alike, so the three agree about an entry. An override
// replaces the whole value, the reparse bit included.
DWORD NtfsModel::AttributesOf(const Node& node) const {
  if (node.overridden) return node.override_attributes;
  DWORD attributes =
      node.directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!node.reparse.empty()) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes;
}

DWORD NtfsModel::CheckSharing(const Node& node, DWORD access,
                              DWORD share) const {
  // Opens that ask for no data access are not checked, and do not restrict
  // later opens (IoCheckShareAccess).
  const DataAccess wanted(access);
  if (!wanted.any()) return ERROR_SUCCESS;
  for (const auto& [handle, file] : files_) {
    if (file->node.get() != &node) continue;
    const DataAccess held(file->access);
    if (!held.any()) continue;
    if ((wanted.read && !(file->share & FILE_SHARE_READ)) ||
        (wanted.write && !(file->share & FILE_SHARE_WRITE)) ||
        (wanted.remove && !(file->share & FILE_SHARE_DELETE)) ||
        (held.read && !(share & FILE_SHARE_READ)) ||
        (held.write && !(share & FILE_SHARE_WRITE)) ||
        (held.remove && !(share & FILE_SHARE_DELETE))) {
      return ERROR_SHARING_VIOLATION;
    }
  }
  return ERROR_SUCCESS;
}

// Reports on the last component itself, so a junction shows its own attributes even when its
// target is gone.
DWORD NtfsModel::Attributes(const std::wstring& path) {
  if (const DWORD error = Enter(FileCall::kGetFileAttributesW)) {
    return Fail(error, INVALID_FILE_ATTRIBUTES);
  }
  const Lookup found = Resolve(path, false, 0);
  if (found.system) {
    return previous_->GetFileAttributesW(found.system_path.c_str());
  }
  if (found.error) return Fail(found.error, INVALID_FILE_ATTRIBUTES);
  if (!found.node) return Fail(ERROR_FILE_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
  if (found.trailing && !found.node->directory) {
    return Fail(ERROR_INVALID_NAME, INVALID_FILE_ATTRIBUTES);
  }
  return AttributesOf(*found.node);
}

BOOL NtfsModel::MakeDirectory(const std::wstring& path,
                              LPSECURITY_ATTRIBUTES security) {
  if (const DWORD error = Enter(FileCall::kCreateDirectoryW)) {
    return Fail(error, FALSE);
  }
  const Lookup found = Resolve(path, false, 0);
  if (found.system) {
    return previous_->CreateDirectoryW(found.system_path.c_str(), security);
  }
  if (found.error) return Fail(found.error, FALSE);
  // Tested before the node, because the root also exists and would otherwise be reported as such.
  if (!found.parent) return Fail(ERROR_ACCESS_DENIED, FALSE);  // the root
  // A link counts as existing whether or not its target does, since the last component was not
  // followed.
  if (found.node) return Fail(ERROR_ALREADY_EXISTS, FALSE);
  auto node = std::make_shared<Node>();
  node->directory = true;
  node->name = found.name;
  node->index = next_file_index_++;
  found.parent->children[Upper(found.name)] = node;
  return TRUE;
}

BOOL NtfsModel::RemoveDir(const std::wstring& path) {
  if (const DWORD error = Enter(FileCall::kRemoveDirectoryW)) {
    return Fail(error, FALSE);
  }
  // The directory itself is opened, never the target of a junction.
  const Lookup found = Resolve(path, false, 0);
  if (found.system) {
    return previous_->RemoveDirectoryW(found.system_path.c_str());
  }
  if (found.error) return Fail(found.error, FALSE);
  if (!found.node) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
  if (!found.parent) return Fail(ERROR_ACCESS_DENIED, FALSE);
  if (!found.node->directory) return Fail(ERROR_DIRECTORY, FALSE);
  // A junction has no children of its own, as Control refuses to set one on a directory with
  // entries, so it can be removed however full its target is.
  if (!found.node->children.empty()) return Fail(ERROR_DIR_NOT_EMPTY, FALSE);
  // All sharing is granted here, so only a handle that withholds FILE_SHARE_DELETE can stand in
  // the way.
  if (const DWORD error = CheckSharing(
          *found.node, DELETE,
          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
    return Fail(error, FALSE);
  }
  // The name is free at once, even while handles to the directory remain open; the node stays with
  // them, marked as removed.
  found.node->removed = true;
  found.parent->children.erase(Upper(found.name));
  return TRUE;
}

BOOL NtfsModel::Unlink(const std::wstring& path) {
  if (const DWORD error = Enter(FileCall::kDeleteFileW)) {
    return Fail(error, FALSE);
  }
  const Lookup found = Resolve(path, false, 0);
  if (found.system) return previous_->DeleteFileW(found.system_path.c_str());
  if (found.error) return Fail(found.error, FALSE);
  if (!found.node) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
  // This also turns away the root, so the parent used further down is not null.
  if (found.node->directory) return Fail(ERROR_ACCESS_DENIED, FALSE);
  if (found.trailing) return Fail(ERROR_INVALID_NAME, FALSE);
  if (const DWORD error = CheckSharing(
          *found.node, DELETE,
          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
    return Fail(error, FALSE);
  }
  found.node->removed = true;
  found.parent->children.erase(Upper(found.name));
  return TRUE;
}

HANDLE NtfsModel::Open(const std::wstring& path, DWORD access, DWORD share,
                       LPSECURITY_ATTRIBUTES security, DWORD disposition,
                       DWORD flags, HANDLE template_file) {
  if (const DWORD error = Enter(FileCall::kCreateFileW)) {
    return Fail(error, INVALID_HANDLE_VALUE);
  }
  // Without the flag the link's target is opened. Code that wants to read or set a link's own data
  // has to pass it.
  const bool follow = (flags & FILE_FLAG_OPEN_REPARSE_POINT) == 0;
  const Lookup found = Resolve(path, follow, 0);
  if (found.system) {
    return previous_->CreateFileW(found.system_path.c_str(), access, share,
                                  security, disposition, flags, template_file);
  }
  if (found.error) return Fail(found.error, INVALID_HANDLE_VALUE);
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  // Expanded once here and stored in this form, so later checks on the handle need not know the
  // generic rights.
  const DWORD granted = SpecificAccess(access);
  std::shared_ptr<Node> node = found.node;
  DWORD last_error = ERROR_SUCCESS;
  if (node) {
    if (disposition == CREATE_NEW) {
      return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
    }
    if (node->directory) {
      // Directories open only with backup semantics, and never as files
      // to be replaced.
      if ((flags & FILE_FLAG_BACKUP_SEMANTICS) == 0 ||
          disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) {
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
      }
    } else if (found.trailing) {
      return Fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
    }
    if (const DWORD error = CheckSharing(*node, granted, share)) {
      return Fail(error, INVALID_HANDLE_VALUE);
    }
    // The open succeeds and still sets an error code, which is how a caller learns that the file
    // was there before. With no contents in the model, there is nothing to empty for
    // CREATE_ALWAYS.
    if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) {
      last_error = ERROR_ALREADY_EXISTS;
    }
  } else {
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
      return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    }
    if (found.trailing || !found.parent) {
      return Fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
    }
    // Creates a file in every case; directories come from MakeDirectory alone.
    node = std::make_shared<Node>();
    node->name = found.name;
    node->index = next_file_index_++;
    found.parent->children[Upper(found.name)] = node;
  }
  const HANDLE handle = NewHandle();
  files_[handle] = std::make_unique<OpenFile>(OpenFile{node, granted, share});
  // Set last and also on plain success, where it clears whatever an earlier call left behind.
  SetLastError(last_error);
  return handle;
}

// File and search handles come from the same range but stand in separate tables, which lets a
// handle closed with the wrong function be named as such.
BOOL NtfsModel::Close(HANDLE handle) {
  if (const DWORD error = Enter(FileCall::kCloseHandle)) {
    return Fail(error, FALSE);
  }
  if (!IsModelHandle(handle)) return previous_->CloseHandle(handle);
  if (files_.erase(handle) > 0) return TRUE;
  Misuse(searches_.count(handle) > 0 ? "CloseHandle of a search handle"
                                     : "CloseHandle of a handle not open");
  return Fail(ERROR_INVALID_HANDLE, FALSE);
}

BOOL NtfsModel::Information(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info) {
  if (const DWORD error = Enter(FileCall::kGetFileInformationByHandle)) {
    return Fail(error, FALSE);
  }
  if (!IsModelHandle(handle)) {
    return previous_->GetFileInformationByHandle(handle, info);
  }
  auto file = files_.find(handle);
  if (file == files_.end()) {
    Misuse("GetFileInformationByHandle of a handle not open");
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  const Node& node = *file->second->node;
  *info = BY_HANDLE_FILE_INFORMATION{};
  info->dwFileAttributes = AttributesOf(node);
  info->dwVolumeSerialNumber = kVolumeSerial;
  // Zero once the entry has been removed while this handle kept it alive.
  info->nNumberOfLinks = node.removed ? 0 : 1;
  info->nFileIndexHigh = static_cast<DWORD>(node.index >> 32);
  info->nFileIndexLow = static_cast<DWORD>(node.index);
  return TRUE;
}

// Acts on the node that the handle holds, not on a path, so it still reaches an entry that was
// removed after it was opened. Control codes other than setting and getting reparse data fail.
BOOL NtfsModel::Control(HANDLE handle, DWORD code, void* in, DWORD in_size,
                        void* out, DWORD out_size, LPDWORD returned,
                        LPOVERLAPPED overlapped) {
  if (const DWORD error = Enter(FileCall::kDeviceIoControl)) {
    return Fail(error, FALSE);
  }
  if (!IsModelHandle(handle)) {
    return previous_->DeviceIoControl(handle, code, in, in_size, out, out_size,
                                      returned, overlapped);
  }
  if (returned == nullptr || overlapped != nullptr) {
    // A synchronous call writes through lpBytesReturned; null would fault.
    Misuse("DeviceIoControl without a bytes-returned pointer");
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  *returned = 0;
  auto file = files_.find(handle);
  if (file == files_.end()) {
    Misuse("DeviceIoControl on a handle not open");
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  Node& node = *file->second->node;
  if (code == FSCTL_SET_REPARSE_POINT) {
    // Either right is enough, so a handle opened with GENERIC_WRITE passes through its expanded
    // bits, and one opened for reading only does not.
    if ((file->second->access & (FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES)) == 0) {
      return Fail(ERROR_ACCESS_DENIED, FALSE);
    }
    const auto* data = static_cast<const unsigned char*>(in);
    // Checked before anything is stored; SubstituteName and Redirect read the stored bytes on the
    // strength of this.
    if (const DWORD error = CheckReparseData(data, in_size)) {
      return Fail(error, FALSE);
    }
    if (!node.directory) return Fail(ERROR_DIRECTORY, FALSE);
    // A link in place of a directory's entries would hide them; the
    // data of other tags describe the directory itself.
    if (IsReparseTagNameSurrogate(ReadU32(data)) && !node.children.empty()) {
      return Fail(ERROR_DIR_NOT_EMPTY, FALSE);
    }
    // Replaces earlier data as a whole. From here on, paths through this directory are redirected.
    node.reparse.assign(data, data + in_size);
    return TRUE;
  }
  if (code == FSCTL_GET_REPARSE_POINT) {
    if (node.reparse.empty()) return Fail(ERROR_NOT_A_REPARSE_POINT, FALSE);
    if (out == nullptr || out_size < kReparseHeaderSize) {
      return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    const DWORD size = static_cast<DWORD>(node.reparse.size());
    // A buffer that is too small gets as much as fits. With 44 bytes stored and room for 20, it
    // receives 20, the count says 20, and the call fails with ERROR_MORE_DATA.
    const DWORD copied = std::min(size, out_size);
    std::memcpy(out, node.reparse.data(), copied);
    *returned = copied;
    return copied == size ? TRUE : Fail(ERROR_MORE_DATA, FALSE);
  }
  return Fail(ERROR_INVALID_FUNCTION, FALSE);
}

HANDLE NtfsModel::FindFirst(const std::wstring& pattern,
                            LPWIN32_FIND_DATAW data) {
  if (const DWORD error = Enter(FileCall::kFindFirstFileW)) {
    return Fail(error, INVALID_HANDLE_VALUE);
  }
  // The last part is split off before resolving, because it may hold wildcards, which Parse would
  // refuse as a name. The separator stays with the directory.
  const size_t split = HasPrefix(pattern) ? pattern.find_last_of(L'\\')
                                          : pattern.find_last_of(L"\\/");
  if (split == std::wstring::npos) {
    return previous_->FindFirstFileW(pattern.c_str(), data);
  }
  const std::wstring name = pattern.substr(split + 1);
  // The directory listed is entered, also through a junction.
  const Lookup found = Resolve(pattern.substr(0, split + 1), true, 0);
  if (found.system) {
    return previous_->FindFirstFileW((found.system_path + name).c_str(), data);
  }
  if (found.error) return Fail(found.error, INVALID_HANDLE_VALUE);
  if (!found.node) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  if (!found.node->directory) {
    return Fail(ERROR_DIRECTORY, INVALID_HANDLE_VALUE);
  }
  auto search = std::make_unique<Search>();
  // The pattern applies to "." and ".." as well, so a search for one exact name does not return
  // them.
  auto add = [&](const std::wstring& entry_name, DWORD attributes) {
    if (!MatchesPattern(name, entry_name)) return;
    WIN32_FIND_DATAW entry = {};
    entry.dwFileAttributes = attributes;
    // An overridden value may be INVALID_FILE_ATTRIBUTES, which has all bits set and would pass
    // the second test on its own.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      entry.dwReserved0 = IO_REPARSE_TAG_MOUNT_POINT;
    }
    // The entry starts out zeroed and one place is left free, so the name is always terminated.
    entry_name.copy(entry.cFileName, MAX_PATH - 1);
    search->entries.push_back(entry);
  };
  // A pattern that ends in a separator names nothing to look for, and ends as "file not found"
  // below.
  if (!name.empty()) {
    // A volume's root directory lists no "." and "..".
    if (found.node != root_ || !root_is_drive_) {
      add(L".", AttributesOf(*found.node));
      add(L"..", FILE_ATTRIBUTE_DIRECTORY);
    }
    for (const auto& [key, child] : found.node->children) {
      add(child->name, AttributesOf(*child));
    }
  }
  // Without a match no handle is made, so the caller has nothing to close.
  if (search->entries.empty()) {
    return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  *data = search->entries[0];
  search->next = 1;
  const HANDLE handle = NewHandle();
  searches_[handle] = std::move(search);
  return handle;
}

BOOL NtfsModel::FindNext(HANDLE find, LPWIN32_FIND_DATAW data) {
  if (const DWORD error = Enter(FileCall::kFindNextFileW)) {
    return Fail(error, FALSE);
  }
  if (!IsModelHandle(find)) return previous_->FindNextFileW(find, data);
  auto search = searches_.find(find);
  if (search == searches_.end()) {
    Misuse("FindNextFileW of a handle not searching");
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  Search& state = *search->second;
  // Reaching the end does not end the search: the handle stays open until FindClose, and further
  // calls give the same error.
  if (state.next >= state.entries.size()) {
    return Fail(ERROR_NO_MORE_FILES, FALSE);
  }
  *data = state.entries[state.next++];
  return TRUE;
}

// The counterpart of Close for searches: a file handle given here is recorded as misuse and stays
// open.
BOOL NtfsModel::EndSearch(HANDLE find) {
  if (const DWORD error = Enter(FileCall::kFindClose)) {
    return Fail(error, FALSE);
  }
  if (!IsModelHandle(find)) return previous_->FindClose(find);
  if (searches_.erase(find) > 0) return TRUE;
  Misuse(files_.count(find) > 0 ? "FindClose of a file handle"
                                : "FindClose of a handle not searching");
  return Fail(ERROR_INVALID_HANDLE, FALSE);
}

// From here on, the functions of the table: each has the signature of its Win32 call and hands its
// arguments unchanged to the active model.
DWORD WINAPI NtfsModel::ModelGetFileAttributesW(LPCWSTR path) {
  return active_->Attributes(path);
}

BOOL WINAPI NtfsModel::ModelCreateDirectoryW(LPCWSTR path,
                                             LPSECURITY_ATTRIBUTES security) {
  return active_->MakeDirectory(path, security);
}

BOOL WINAPI NtfsModel::ModelRemoveDirectoryW(LPCWSTR path) {
  return active_->RemoveDir(path);
}

BOOL WINAPI NtfsModel::ModelDeleteFileW(LPCWSTR path) {
  return active_->Unlink(path);
}

HANDLE WINAPI NtfsModel::ModelCreateFileW(LPCWSTR path, DWORD access,
                                          DWORD share,
                                          LPSECURITY_ATTRIBUTES security,
                                          DWORD disposition, DWORD flags,
                                          HANDLE template_file) {
  return active_->Open(path, access, share, security, disposition, flags,
                       template_file);
}

BOOL WINAPI NtfsModel::ModelCloseHandle(HANDLE handle) {
  return active_->Close(handle);
}

BOOL WINAPI NtfsModel::ModelGetFileInformationByHandle(
    HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info) {
  return active_->Information(handle, info);
}

BOOL WINAPI NtfsModel::ModelDeviceIoControl(HANDLE handle, DWORD code,
                                            LPVOID in, DWORD in_size, LPVOID out,
                                            DWORD out_size, LPDWORD returned,
                                            LPOVERLAPPED overlapped) {
  return active_->Control(handle, code, in, in_size, out, out_size, returned,
                          overlapped);
}

HANDLE WINAPI NtfsModel::ModelFindFirstFileW(LPCWSTR pattern,
                                             LPWIN32_FIND_DATAW data) {
  return active_->FindFirst(pattern, data);
}

BOOL WINAPI NtfsModel::ModelFindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  return active_->FindNext(find, data);
}

BOOL WINAPI NtfsModel::ModelFindClose(HANDLE find) {
  return active_->EndSearch(find);
}

}  // namespace korvat::test
