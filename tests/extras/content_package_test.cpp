#include "extras/content_package.h"

#include "core/activity_log.h"
#include "extras/rar_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using namespace brindle;
using namespace brindle::testing;
using namespace Qt::StringLiterals;

namespace {

// Lists of texts as standard strings, so that a failure prints them readably.
using Texts = std::vector<std::string>;

Texts texts(const QStringList &list)
{
    Texts result;
    for (const QString &text : list)
        result.push_back(text.toStdString());
    return result;
}

using Writer = std::function<QByteArray(const QVector<RarTestEntry> &)>;

struct Format
{
    const char *name;
    Writer write;
};

const Format kFormats[] = {{"RAR 4", rar4}, {"RAR 5", rar5}};

class ContentPackageTest : public ::testing::Test
{
protected:
    ContentPackageTest()
        : log([] { return QDateTime(QDate(2026, 5, 1), QTime(9, 30)); }, QLocale::c())
    {
        QDir(dir.path()).mkpath(u"custom"_s);
        QDir(dir.path()).mkpath(u"outside"_s);
    }

    QString customFolder() const { return dir.filePath(u"custom/"_s); }
    QString package() const { return dir.filePath(u"custom/S.rar.cc"_s); }

    bool unpack(const QByteArray &archive, const UnpackLimits &limits = UnpackLimits())
    {
        log.clear();
        QFile file(package());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(archive);
        file.close();
        const bool result = UNPACK_Archive(log, package(), customFolder(), QString(), limits);
        QFile::remove(package());
        return result;
    }

    // The log without time stamps.
    Texts logged() const
    {
        QStringList lines;
        for (const LogLine &line : log.lines())
            lines << line.text.section(u" - "_s, 2) + u" [" + line.iconKey + u']';
        return texts(lines);
    }

    QString errorLine(const QString &why) const
    {
        return u"Erro unpacking "_s + package() + u". "_s + why + u" [log_error]"_s;
    }

    // Every file and link under the data home, relative to it (folders only show by their files).
    Texts everything() const
    {
        QStringList found;
        QDirIterator it(dir.path(),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (!info.isDir() || info.isSymLink())
                found << QDir(dir.path()).relativeFilePath(info.filePath());
        }
        found.sort();
        return texts(found);
    }

    QByteArray contents(const QString &relative) const
    {
        QFile file(dir.filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    ActivityLog log;
};

TEST_F(ContentPackageTest, EntriesUnderTheSubscriptionFolderLandThereAndAreLogged)
{
    for (const Format &format : kFormats) {
        SCOPED_TRACE(format.name);
        ASSERT_TRUE(unpack(format.write({{"S\\custom.ini", "[custom]\r\npic_logo=logo.gif\r\n"},
                                         {"S\\logo.gif", QByteArray(5000, 'g')}})));
        EXPECT_EQ(logged(), texts((QStringList{u"Unpacked S\\custom.ini [log_unpack]"_s,
                                               u"Unpacked S\\logo.gif [log_unpack]"_s})));
        EXPECT_EQ(contents(u"custom/S/custom.ini"_s), "[custom]\r\npic_logo=logo.gif\r\n");
        EXPECT_EQ(contents(u"custom/S/logo.gif"_s), QByteArray(5000, 'g'));
        // Nothing temporary left behind.
        EXPECT_EQ(everything(), texts({u"custom/S/custom.ini"_s, u"custom/S/logo.gif"_s}));
        QDir(customFolder() + u"S"_s).removeRecursively();
    }
}

TEST_F(ContentPackageTest, TopLevelEntriesAndFoldersLandInTheCustomFolderItself)
{
    for (const Format &format : kFormats) {
        SCOPED_TRACE(format.name);
        RarTestEntry folder{"T", {}};
        folder.directory = true;
        ASSERT_TRUE(unpack(format.write({{"custom.ini", "x"}, folder, {"T\\a\\b.htm", "<p>"}})));
        EXPECT_EQ(contents(u"custom/custom.ini"_s), "x");
        EXPECT_EQ(contents(u"custom/T/a/b.htm"_s), "<p>");
        EXPECT_EQ(logged().size(), 3);
    }
}

// Entries larger than one copy block, and folders left and come back to.
TEST_F(ContentPackageTest, LargeEntriesAndAlternatingFoldersKeepEveryByteInPlace)
{
    QByteArray large(600 * 1024 + 7, '\0');
    for (int i = 0; i < large.size(); ++i)
        large[i] = char(i % 251);
    for (const Format &format : kFormats) {
        SCOPED_TRACE(format.name);
        ASSERT_TRUE(unpack(format.write(
            {{"S\\a.gif", large}, {"T\\b.htm", "b"}, {"S\\c.htm", "c"}, {"d.htm", "d"}})));
        EXPECT_EQ(contents(u"custom/S/a.gif"_s), large);
        EXPECT_EQ(contents(u"custom/T/b.htm"_s), "b");
        EXPECT_EQ(contents(u"custom/S/c.htm"_s), "c");
        EXPECT_EQ(contents(u"custom/d.htm"_s), "d");
        EXPECT_EQ(everything(), texts({u"custom/S/a.gif"_s, u"custom/S/c.htm"_s,
                                       u"custom/T/b.htm"_s, u"custom/d.htm"_s}));
        QDir(customFolder() + u"S"_s).removeRecursively();
        QDir(customFolder() + u"T"_s).removeRecursively();
        QFile::remove(customFolder() + u"d.htm"_s);
    }
}

TEST_F(ContentPackageTest, AnExistingFileIsOverwrittenAndOthersStay)
{
    ASSERT_TRUE(unpack(rar4({{"S\\custom.ini", "old"}, {"S\\old.gif", "kept"}})));
    ASSERT_TRUE(unpack(rar4({{"S\\custom.ini", "new"}})));
    EXPECT_EQ(contents(u"custom/S/custom.ini"_s), "new");
    EXPECT_EQ(contents(u"custom/S/old.gif"_s), "kept");
}

TEST_F(ContentPackageTest, WhatIsNoWholeArchiveGivesOneErrorLine)
{
    const QByteArray good = rar4({{"S\\a.htm", QByteArray(3000, 'a')}});
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString why;
    } cases[] = {
        {"not an archive", "<html>404</html>", u"Not a valid RAR archive"_s},
        {"zero bytes", QByteArray(), u"Not a valid RAR archive"_s},
        {"signature only", QByteArray("Rar!\x1a\x07\x00", 7), u"CRC error"_s},
        {"cut inside the data", good.left(good.size() - 1000), u"CRC error"_s},
        {"cut inside a header", good.left(30), u"CRC error"_s},
        {"no main header", good.left(7) + good.mid(20), u"CRC error"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(unpack(c.bytes));
        EXPECT_EQ(logged(), texts(QStringList{errorLine(c.why)}));
        EXPECT_EQ(everything(), Texts{});
    }
}

TEST_F(ContentPackageTest, ADamagedEntryStopsWithACrcErrorAndPutsNothingInPlace)
{
    for (const Format &format : kFormats) {
        SCOPED_TRACE(format.name);
        ASSERT_TRUE(unpack(format.write({{"S\\custom.ini", "good"}})));
        RarTestEntry damaged{"S\\custom.ini", "evil"};
        damaged.crc = rarCrc("good");
        EXPECT_FALSE(unpack(format.write({{"S\\first.htm", "1"}, damaged, {"S\\last.htm", "3"}})));
        EXPECT_EQ(logged(), texts(QStringList{errorLine(u"CRC error"_s)}));
        EXPECT_EQ(contents(u"custom/S/custom.ini"_s), "good");
        EXPECT_EQ(everything(), texts({u"custom/S/custom.ini"_s}));
        QDir(customFolder() + u"S"_s).removeRecursively();
    }
}

// On a full disk custom.ini used to be written and the logo not, and the half package stayed
// for good: custom.ini counts as having custom content, so it was never fetched again. Run in a
// child whose file size limit stands for the full disk.
TEST_F(ContentPackageTest, APackageThatDoesNotFitLeavesNothingAndComesWholeLater)
{
    ASSERT_TRUE(QDir().mkpath(customFolder() + u"S"_s));
    const QByteArray archive = rar4({{"S\\custom.ini", "[custom]\r\npic_logo=logo.png\r\n"},
                                     {"S\\logo.png", QByteArray(200 * 1024, 'p')},
                                     {"S\\img\\top.gif", "gif"}});
    QFile file(package());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(archive);
    file.close();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool unpacked = UNPACK_Archive(log, package(), customFolder(), QString());
        const bool told = !log.lines().isEmpty() &&
                          log.lines().last().text.endsWith(u"Write error"_s) &&
                          log.lines().size() == 1;
        ::_exit(unpacked ? 1 : told ? 0 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(everything(), texts({u"custom/S.rar.cc"_s}));
    EXPECT_FALSE(QFileInfo::exists(customFolder() + u"S/img"_s));

    // With room again the package comes whole.
    ASSERT_TRUE(unpack(archive));
    EXPECT_EQ(everything(),
              texts({u"custom/S/custom.ini"_s, u"custom/S/img/top.gif"_s, u"custom/S/logo.png"_s}));
    EXPECT_EQ(contents(u"custom/S/logo.png"_s), QByteArray(200 * 1024, 'p'));
}

TEST_F(ContentPackageTest, HostileNamesAreRefusedAndNothingIsWrittenOutside)
{
    const struct
    {
        QByteArray name;
        QString why;
    } cases[] = {
        {"..\\..\\x", u"Unsafe file name"_s},
        {"S\\..\\..\\x", u"Unsafe file name"_s},
        {"/etc/x", u"Unsafe file name"_s},
        {"\\x", u"Unsafe file name"_s},
        {"C:\\x", u"Unsafe file name"_s},
        {"S\\file:stream", u"Unsafe file name"_s},
        {"S\\a\x01"
         "b",
         u"Unsafe file name"_s},
        {"S\\a\nUnpacked b", u"Unsafe file name"_s},
        {QByteArray("S\\a\0..\\..\\x", 12), u"Unsafe file name"_s},
        {"S\\" + QByteArray(300, 'n'), u"File name too long"_s},
    };
    for (const Format &format : kFormats) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(format.name) + " " + c.name.toStdString());
            EXPECT_FALSE(unpack(format.write({{"S\\ok.htm", "ok"}, {c.name, "pwned"}})));
            // Nothing of a refused package is put in place, the entries before it included.
            EXPECT_EQ(logged(), texts(QStringList{errorLine(c.why)}));
            EXPECT_EQ(everything(), Texts{});
            EXPECT_FALSE(QFileInfo::exists(customFolder() + u"S"_s));
            QDir(customFolder() + u"S"_s).removeRecursively();
        }
    }
}

TEST_F(ContentPackageTest, EncryptedEntriesAndLinksAreRefused)
{
    RarTestEntry encrypted{"S\\custom.ini", "plain"};
    encrypted.encrypted = true;
    RarTestEntry link{"S\\custom.ini", "/etc/passwd"};
    link.unixSymlink = true;
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString why;
    } cases[] = {
        {"RAR 4 encrypted", rar4({encrypted}), u"Encrypted file refused"_s},
        {"RAR 5 encrypted", rar5({encrypted}), u"Encrypted file refused"_s},
        {"RAR 4 link", rar4({link}), u"Not a file or folder, refused"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(unpack(c.bytes));
        EXPECT_EQ(logged(), texts(QStringList{errorLine(c.why)}));
        EXPECT_FALSE(QFileInfo(customFolder() + u"S/custom.ini"_s).exists());
        EXPECT_FALSE(QFileInfo(customFolder() + u"S/custom.ini"_s).isSymLink());
    }
}

TEST_F(ContentPackageTest, LinksPlantedInTheFolderAreNeverFollowed)
{
    // A folder link: refused; a file link: replaced by the file, its target untouched.
    ASSERT_TRUE(QFile::link(dir.filePath(u"outside"_s), customFolder() + u"S"_s));
    EXPECT_FALSE(unpack(rar4({{"S\\custom.ini", "pwned"}})));
    EXPECT_EQ(logged(), texts(QStringList{errorLine(u"File create error"_s)}));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"outside/custom.ini"_s)));

    QFile::remove(customFolder() + u"S"_s);
    QDir().mkpath(customFolder() + u"T"_s);
    QFile target(dir.filePath(u"outside/target.txt"_s));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("mine");
    target.close();
    ASSERT_TRUE(QFile::link(target.fileName(), customFolder() + u"T/custom.ini"_s));
    EXPECT_TRUE(unpack(rar4({{"T\\custom.ini", "package"}})));
    EXPECT_EQ(contents(u"outside/target.txt"_s), "mine");
    EXPECT_FALSE(QFileInfo(customFolder() + u"T/custom.ini"_s).isSymLink());
    EXPECT_EQ(contents(u"custom/T/custom.ini"_s), "package");
}

TEST_F(ContentPackageTest, TooManyEntriesOrBytesAreRefusedBeforeAnythingIsWritten)
{
    QVector<RarTestEntry> many;
    for (int n = 0; n < 10000; ++n)
        many.append({"S\\" + QByteArray::number(n), "x"});
    RarTestEntry huge{"S\\big.gif", "small"};
    huge.claimed = 4ull * 1024 * 1024 * 1024;
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString why;
    } cases[] = {
        {"10,000 entries", rar4(many), u"Too many files"_s},
        {"RAR 4 entry claiming 4 GB", rar4({{"S\\a", "a"}, huge}), u"Too large"_s},
        {"RAR 5 entry claiming 4 GB", rar5({{"S\\a", "a"}, huge}), u"Too large"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(unpack(c.bytes));
        EXPECT_EQ(logged(), texts(QStringList{errorLine(c.why)}));
        EXPECT_EQ(everything(), Texts{});
    }
    // The byte cap counts what all entries together unpack to.
    UnpackLimits small;
    small.maxTotalBytes = 10;
    EXPECT_FALSE(unpack(rar4({{"S\\a", "123456"}, {"S\\b", "123456"}}), small));
    EXPECT_EQ(logged(), texts(QStringList{errorLine(u"Too large"_s)}));
}

TEST(UnpackErrorText, NamesEachCode)
{
    ActivityLog log([] { return QDateTime(QDate(2026, 5, 1), QTime(9, 30)); }, QLocale::c());
    UNPACK_Error_Text(log, 16, u"/x/S.rar.cc"_s);
    EXPECT_EQ(log.lines().last().text,
              u"Fri May 01 - 09.30.00 - Erro unpacking /x/S.rar.cc. File create error"_s);
    const QStringList texts = {
        u"Not enough memory"_s,      u"CRC error"_s,         u"Not a valid RAR archive"_s,
        u"Unknown archive format"_s, u"Volume open error"_s, u"File create error"_s,
        u"File close error"_s,       u"Read error"_s,        u"Write error"_s};
    for (int code = 11; code <= 19; ++code)
        EXPECT_EQ(unpackCodeText(code), texts[code - 11]);
    EXPECT_EQ(unpackCodeText(10), u"Unknown error"_s);
    EXPECT_EQ(unpackCodeText(20), u"Unknown error"_s);
}

} // namespace
