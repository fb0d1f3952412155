// DOS file names on Linux. "\" separates components, a leading drive letter
// is dropped, "NUL" is the null device, and each component is found without
// regard to case when no exact match exists. A file the gateway creates gets
// its last component in lower case, unless a file of that name exists in some
// spelling, which is then kept.
#pragma once

#include <string>
#include <string_view>

// The Linux path of an existing file or directory; for a name that matches
// nothing, the mapped path with the unmatched components as written.
std::string ResolveDosName(std::string_view dos_name);

// The Linux path under which the gateway creates (or replaces) a file.
std::string ResolveDosNameForCreate(std::string_view dos_name);

bool IsNullDeviceName(std::string_view dos_name);

// Case-insensitive comparison of ASCII letters; other bytes compare exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool LessIgnoringCase(std::string_view a, std::string_view b);

// A directory search pattern: "*" matches any run of characters, "?" any one
// character, letters match in either case; "*.*" matches every name, as on DOS.
bool MatchesDosPattern(std::string_view pattern, std::string_view name);
