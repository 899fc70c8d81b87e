#pragma once

#include <QString>

namespace brindle {

// True for a well-formed icon file: reserved 0, type 1, and the header plus every directory entry
// plus every image's size adding up to the file's length exactly.
bool Is_Valid_Icon(const QString &path);

} // namespace brindle
