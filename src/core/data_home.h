#pragma once

#include <QString>

// Where Brindle keeps its data: the settings hives, feed files, custom content and pages.
namespace brindle {

// The data home, as an absolute path without a trailing '/': the folder given on the command
// line, else the BRINDLE_HOME environment variable, else the XDG data folder's "brindle".
QString resolveDataHome(const QString &commandLineHome);

// The machine-wide hive file of a data home.
QString localMachineHiveFile(const QString &dataHome);
// The hive file of one user of a data home; a user name that cannot be a file name is made safe.
QString currentUserHiveFile(const QString &dataHome, const QString &userName);
// The hive file of the user running the program.
QString currentUserHiveFile(const QString &dataHome);

} // namespace brindle
