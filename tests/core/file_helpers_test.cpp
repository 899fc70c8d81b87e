/*
 * Checks the file helpers against real files in a temporary folder. WriteTextFile writes text as
 * single code-page bytes ending in CR LF and returns the byte count, while WriteFileBytes writes
 * raw bytes under a Keep or Replace rule. ReadTextFile, FileExists, FileLength, DeleteFiles and
 * CreateFolder read, test, remove and create files and folders. The fixture gives each test its
 * own folder, and several tests list that folder afterwards to make sure no temporary or stray
 * file is left.
 */
#include "core/file_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace brindle {
namespace {

using namespace Qt::StringLiterals;

class FileHelpersTest : public ::testing::Test
{
protected:
    // Joins a name to the test's own folder with a slash; names may include subfolders.
    QString path(const QString &name) const { return m_dir.path() + u'/' + name; }

    void writeBytes(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray readBytes(const QString &name) const
    {
        QFile file(path(name));
        // A file that cannot be opened reads as an empty array, which the tests compare with
        // expected empty content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(FileHelpersTest, WriteTextFileWritesCodePageBytesAndLineBreak)
{
    // "é" and "€" have bytes in the code page; the CJK character and the emoji do not.
    const QString text = u"Caf\u00e9 \u20ac \u65e5 \U0001F600"_s;
    // Ten bytes plus CR LF. C, a, f, é, € and the three spaces give one byte each. Each character
    // without a code-page byte, the two-unit emoji included, becomes one '?'.
    EXPECT_EQ(WriteTextFile(path(u"page.htm"_s), text), 12);
    EXPECT_EQ(readBytes(u"page.htm"_s), QByteArray("Caf\xe9 \x80 ? ?\r\n"));
}

TEST_F(FileHelpersTest, WriteTextFileOfEmptyTextWritesTheLineBreakOnly)
{
    // A null text still gets the line break.
    EXPECT_EQ(WriteTextFile(path(u"empty.txt"_s), QString()), 2);
    EXPECT_EQ(readBytes(u"empty.txt"_s), QByteArray("\r\n"));
}

TEST_F(FileHelpersTest, WriteTextFileReplacesALongerFileCompletely)
{
    writeBytes(u"news.xml"_s, QByteArray(5000, 'x'));
    // 5 bytes plus CR LF; the 5000-byte file ends up 7 bytes long, not overwritten in place.
    EXPECT_EQ(WriteTextFile(path(u"news.xml"_s), u"short"_s), 7);
    EXPECT_EQ(readBytes(u"news.xml"_s), QByteArray("short\r\n"));
    // Nothing but the file itself is left in the folder (no temporary file).
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"news.xml"_s});
}

TEST_F(FileHelpersTest, WriteTextFileIntoAMissingFolderWritesNothing)
{
    // Returns 0 and creates neither the folder nor the file.
    EXPECT_EQ(WriteTextFile(path(u"missing/news.xml"_s), u"text"_s), 0);
    EXPECT_FALSE(QFile::exists(path(u"missing/news.xml"_s)));
}

TEST_F(FileHelpersTest, WritesNeverFollowALink)
{
    // Sets up two links to a file outside the site folder, a dangling link, and a link to the
    // outside folder itself.
    ASSERT_TRUE(QDir().mkpath(path(u"outside"_s)));
    ASSERT_TRUE(QDir().mkpath(path(u"site"_s)));
    writeBytes(u"outside/target.txt"_s, "keep me");
    const QString target = path(u"outside/target.txt"_s);
    ASSERT_TRUE(QFile::link(target, path(u"site/news.xml"_s)));
    ASSERT_TRUE(QFile::link(target, path(u"site/about.htm"_s)));
    ASSERT_TRUE(QFile::link(path(u"outside/none.txt"_s), path(u"site/dangling.htm"_s)));
    ASSERT_TRUE(QFile::link(path(u"outside"_s), path(u"linked"_s)));

    // A link at the name is replaced by the file itself, dangling or not.
    EXPECT_EQ(WriteTextFile(path(u"site/news.xml"_s), u"feed"_s), 6);
    EXPECT_EQ(WriteTextFile(path(u"site/dangling.htm"_s), u"page"_s), 6);
    for (const QString &name : {u"site/news.xml"_s, u"site/dangling.htm"_s})
        EXPECT_FALSE(QFileInfo(path(name)).isSymLink()) << name.toStdString();
    EXPECT_EQ(readBytes(u"site/news.xml"_s), QByteArray("feed\r\n"));
    // Writing at the dangling link must not create its target.
    EXPECT_FALSE(QFile::exists(path(u"outside/none.txt"_s)));

    // Keep counts a link as a file that is there: nothing is written, the link stays.
    QString error;
    EXPECT_FALSE(WriteFileBytes(path(u"site/about.htm"_s), "x", ExistingFile::Keep, &error));
    EXPECT_TRUE(QFileInfo(path(u"site/about.htm"_s)).isSymLink());

    // A folder that is itself a link is not written into.
    EXPECT_EQ(WriteTextFile(path(u"linked/target.txt"_s), u"feed"_s), 0);
    EXPECT_EQ(WriteTextFile(path(u"linked/new.txt"_s), u"feed"_s), 0);
    EXPECT_FALSE(WriteFileBytes(path(u"linked/new.txt"_s), "x", ExistingFile::Replace, &error));
    EXPECT_FALSE(error.isEmpty());

    // The outside file keeps its content, and the outside folder holds nothing new.
    EXPECT_EQ(readBytes(u"outside/target.txt"_s), QByteArray("keep me"));
    EXPECT_EQ(QDir(path(u"outside"_s)).entryList(QDir::Files | QDir::Hidden),
              QStringList{u"target.txt"_s});
    // No temporary file is left behind anywhere.
    EXPECT_EQ(QDir(path(u"site"_s)).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({u"about.htm"_s, u"dangling.htm"_s, u"news.xml"_s}));
}

TEST_F(FileHelpersTest, KeepNeverReplacesAFile)
{
    writeBytes(u"custom.ini"_s, "mine");
    EXPECT_FALSE(WriteFileBytes(path(u"custom.ini"_s), "theirs", ExistingFile::Keep));
    EXPECT_EQ(readBytes(u"custom.ini"_s), QByteArray("mine"));
    // Keep writes when nothing is at the name.
    EXPECT_TRUE(WriteFileBytes(path(u"fresh.ini"_s), "new", ExistingFile::Keep));
    EXPECT_EQ(readBytes(u"fresh.ini"_s), QByteArray("new"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({u"custom.ini"_s, u"fresh.ini"_s}));
}

TEST_F(FileHelpersTest, EveryByteRoundTripsThroughReadAndWrite)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    writeBytes(u"all.bin"_s, all);

    // Each of the 256 bytes reads as one character and writes back as the same byte, so 256 bytes
    // plus CR LF gives 258.
    const QString text = ReadTextFile(path(u"all.bin"_s));
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(WriteTextFile(path(u"copy.bin"_s), text), 258);
    EXPECT_EQ(readBytes(u"copy.bin"_s), all + "\r\n");
}

TEST_F(FileHelpersTest, MissingFilesAndFoldersReadAsNothing)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"folder"_s));
    writeBytes(u"file.txt"_s, "abc");
    writeBytes(u"empty.txt"_s, QByteArray());

    struct Case
    {
        QString name;
        bool exists;
        QString text;
        qint32 length;
    };
    // An empty file exists but has no text, and a folder counts as missing with length 0.
    const Case cases[] = {
        {u"file.txt"_s, true, u"abc"_s, 3},
        {u"empty.txt"_s, true, QString(), 0},
        {u"missing.txt"_s, false, QString(), 0},
        {u"folder"_s, false, QString(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(FileExists(path(c.name)), c.exists);
        EXPECT_EQ(ReadTextFile(path(c.name)), c.text);
        EXPECT_EQ(FileLength(path(c.name)), c.length);
    }
    EXPECT_FALSE(FileExists(QString()));
    EXPECT_EQ(ReadTextFile(QString()), QString());
}

TEST_F(FileHelpersTest, UnreadableFileDoesNotExist)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files without read permission";
    writeBytes(u"locked.txt"_s, "secret");
    // Leaves only the owner write permission, so the file is on disk but cannot be read; the
    // helpers treat it as missing.
    ASSERT_TRUE(QFile::setPermissions(path(u"locked.txt"_s), QFileDevice::WriteOwner));
    EXPECT_FALSE(FileExists(path(u"locked.txt"_s)));
    EXPECT_EQ(ReadTextFile(path(u"locked.txt"_s)), QString());
    EXPECT_EQ(FileLength(path(u"locked.txt"_s)), 0);
}

TEST_F(FileHelpersTest, ANamedPipeHasNoLengthAndDoesNotBlock)
{
    // Opening a FIFO for reading blocks until a writer appears, so this test would hang if either
    // helper opened it. Both must report no file and no length.
    ASSERT_EQ(mkfifo(QFile::encodeName(path(u"pipe"_s)).constData(), 0600), 0);
    EXPECT_EQ(FileLength(path(u"pipe"_s)), 0);
    EXPECT_FALSE(FileExists(path(u"pipe"_s)));
}

TEST_F(FileHelpersTest, DeleteFilesRemovesMatchingFilesOnly)
{
    const QStringList files = {u"a.txt"_s,   u"b.xml"_s,     u"noext"_s,   u".hidden"_s,
                               u"[x].txt"_s, u"c.txt.bak"_s, u"news.xml"_s};
    struct Case
    {
        QString pattern;
        QStringList deleted;
    };
    // Patterns match names only in the given folder. *.* also matches names with no dot or a
    // leading dot, and a name.* pattern matches the bare name. Brackets match themselves, and
    // *.txt does not reach c.txt.bak. ? stands for exactly one character, and a subfolder name
    // deletes nothing.
    const Case cases[] = {
        {u"*.*"_s, files},
        {u"*"_s, files},
        {u"*.txt"_s, {u"a.txt"_s, u"[x].txt"_s}},
        {u"?.xml"_s, {u"b.xml"_s}},
        {u"news.xml"_s, {u"news.xml"_s}},
        {u"[x].txt"_s, {u"[x].txt"_s}},
        {u"noext.*"_s, {u"noext"_s}},
        {u"*.bak"_s, {u"c.txt.bak"_s}},
        {u"nothing*"_s, {}},
        {u"sub"_s, {}},
        {u"sub/"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        // Each case gets a fresh folder with all seven files and a subfolder holding one file.
        QTemporaryDir dir;
        QDir folder(dir.path());
        for (const QString &name : files) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(folder.mkdir(u"sub"_s));
        QFile inner(folder.filePath(u"sub/inner.txt"_s));
        ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
        inner.close();

        DeleteFiles(dir.path() + u'/' + c.pattern);

        const QStringList left = folder.entryList(QDir::Files | QDir::Hidden);
        QSet<QString> expected(files.begin(), files.end());
        for (const QString &name : c.deleted)
            expected.remove(name);
        EXPECT_EQ(QSet<QString>(left.begin(), left.end()), expected);
        EXPECT_TRUE(folder.exists(u"sub/inner.txt"_s)) << "folders and their content stay";
    }
}

TEST_F(FileHelpersTest, DeleteFilesInAMissingFolderDoesNothing)
{
    writeBytes(u"keep.txt"_s, "x");
    // A pattern in a folder that does not exist raises no error and touches nothing else.
    DeleteFiles(path(u"missing/*.*"_s));
    EXPECT_TRUE(QFile::exists(path(u"keep.txt"_s)));
}

TEST_F(FileHelpersTest, CreateFolderMakesOneNewLevel)
{
    struct Case
    {
        QString name;
        bool created;
    };
    // Only the last level is made. A trailing slash is allowed, but a missing parent makes it
    // fail.
    const Case cases[] = {
        {u"plain"_s, true},
        {u"slashed/"_s, true},
        {u"missing/child"_s, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(CreateFolder(path(c.name)), c.created);
        EXPECT_EQ(QFileInfo(path(c.name)).isDir(), c.created);
    }
    // An empty path and the root both return false.
    EXPECT_FALSE(CreateFolder(QString()));
    EXPECT_FALSE(CreateFolder(u"/"_s));
}

TEST_F(FileHelpersTest, CreateFolderLeavesExistingNamesAlone)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"folder"_s));
    writeBytes(u"folder/inside.txt"_s, "x");
    writeBytes(u"file"_s, "content");

    // Any existing name, folder or file, with or without a trailing slash, gives false and is left
    // as it was.
    for (const QString &name : {u"folder"_s, u"folder/"_s, u"file"_s, u"file/"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(CreateFolder(path(name)));
    }
    EXPECT_TRUE(QFile::exists(path(u"folder/inside.txt"_s)));
    EXPECT_EQ(readBytes(u"file"_s), QByteArray("content"));
}

} // namespace
} // namespace brindle
