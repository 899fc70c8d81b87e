#pragma once

#include <QString>

// The data home holds the user's subscriptions, settings and reading: nobody else on the machine
// may read it. Folders are made 0700 and files 0600 whatever the process's umask.
namespace brindle {

inline constexpr unsigned kPrivateFolderMode = 0700;
inline constexpr unsigned kPrivateFileMode = 0600;

// One folder level with the private mode (the path without a final '/'); false when anything of
// that name exists or the creation fails.
bool makePrivateFolder(const QString &path);
// Every missing level of the path with the private mode (the levels that exist are left as they
// are); true when the folder is there afterwards.
bool makePrivatePath(const QString &path);
// Makes an empty private file when nothing of that name is there (never through a link).
void createPrivateFile(const QString &path);
// Sets the private mode on the file (or folder) at the path, never through a link.
void makePrivate(const QString &path);

// Takes group and other access away from the home and from what the program keeps in it (its
// stores, lock and error file, and everything in users/, custom/ and system/); anything else in
// the folder is left as it is, and links are neither followed nor changed. Returns how many
// files and folders it changed. A home already closed to others is left alone: it was seen to
// when it was closed, the home itself last.
int tightenDataHome(const QString &home);
// The activity log's line when tightenDataHome changed something.
QString dataHomeTightenedText(const QString &home, int changed);

} // namespace brindle
