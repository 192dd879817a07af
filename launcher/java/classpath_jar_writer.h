// The classpath jar of a Java target whose classpath is too long for the
// command line: a ZIP whose one entry, META-INF/MANIFEST.MF, lists the
// classpath in its Class-Path attribute as URLs relative to the jar's
// directory. These pieces build the URLs, the manifest and the archive
// bytes; none of them prints or ends the process.
#ifndef KORVAT_LAUNCHER_JAVA_CLASSPATH_JAR_WRITER_H_
#define KORVAT_LAUNCHER_JAVA_CLASSPATH_JAR_WRITER_H_

#include <string>
#include <string_view>
#include <vector>

namespace korvat::launcher {

// The Class-Path form of one classpath entry, already relative to the jar's
// directory: `\` becomes `/`, the text is taken as UTF-8, and every byte
// other than A-Z a-z 0-9 - . _ ~ / is written as %XX (upper-case hex). A
// directory gets a trailing `/` when it has none. False, with `*url`
// empty, when `entry` holds an unpaired surrogate.
bool ClasspathEntryUrl(const std::wstring& entry, bool is_directory,
                       std::string* url);

// "Manifest-Version: 1.0", then "Class-Path:" followed by `class_path`
// (" " + URL for each entry). The Class-Path text is cut every 71 bytes
// from its start, wherever the cut falls; each further piece is a line of
// its own led by one space. Every line ends in CR LF. Into `*text`, in
// place of what it held (size: no move into the jar's member).
void JarManifestTextOfClassPath(std::string_view class_path,
                                std::string* text);

// JarManifestTextOfClassPath of the entries' URLs, each led by a space: the
// form the tests and probes build a manifest in (the launcher builds the
// Class-Path text as it goes).
std::string JarManifestTextForTesting(const std::vector<std::string>& entry_urls);

// A ZIP archive holding `manifest_text`, stored (not compressed), as its
// one entry META-INF/MANIFEST.MF, dated 1980-01-01 00:00 so that the same
// text always gives the same bytes. Empty when the text is too large for
// an archive without ZIP64 records (4 GiB or more).
std::string StoredZipWithManifest(const std::string& manifest_text);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_JAVA_CLASSPATH_JAR_WRITER_H_
