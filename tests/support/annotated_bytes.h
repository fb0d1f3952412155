// Byte fixtures written by hand as annotated text: hex pairs ("0D", "E1"),
// "quoted text" for its bytes as they stand (a quote itself is 22), {name}
// for bytes the test fills in, and # comments to the end of the line.
#pragma once

#include <map>
#include <string>
#include <string_view>

// Fails the calling test (and returns what was read so far) on a token it
// does not know or a placeholder that `fill` lacks.
std::string AnnotatedBytes(std::string_view text,
                           const std::map<std::string, std::string>& fill = {});
