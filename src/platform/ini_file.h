#pragma once

#include <QString>

namespace brindle::platform {

// Reads one value of an INI file with the private-profile rules: the file read byte per
// character in the code page; sections and keys compared without case; lines starting with ';'
// are comments; blanks around names and values are dropped and one pair of matching quotes
// around a value is removed; the first matching section and key win; values are cut to 254
// characters. "" when the file, section or key is missing.
QString readIniValue(const QString &section, const QString &key, const QString &iniFilePath);

} // namespace brindle::platform
