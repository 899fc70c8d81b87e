#include "pages/page_address.h"

#include <QDir>
#include <QFileInfo>

namespace brindle {
namespace {

const QString kCustom = QStringLiteral("custom");
const QString kSystem = QStringLiteral("system");
// The origin of a subscription's folder is its name followed by this.
const QString kFolderOriginSuffix = QStringLiteral(".custom");

// The canonical path of a served folder, or an empty string when it does not exist.
QString canonicalFolder(const QString &dataHome, const QString &folder)
{
    return QFileInfo(QDir(dataHome).filePath(folder)).canonicalFilePath();
}

bool liesInside(const QString &canonicalPath, const QString &canonicalRoot)
{
    return !canonicalRoot.isEmpty() && canonicalPath.startsWith(canonicalRoot + u'/');
}

// A folder name that can stand in a host name as it is (identifiers are letters and digits).
bool isOriginLabel(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar ch : name) {
        if (!(ch.isDigit() || (ch >= u'a' && ch <= u'z') || ch == u'-'))
            return false;
    }
    return true;
}

// The origin of a file at relative (below the served folder top, starting with '/').
QString originOf(const QString &top, const QString &relative)
{
    if (top == kSystem)
        return kSystem;
    const QStringList parts = relative.mid(1).split(u'/');
    if (parts.size() == 1)
        return kCustom;
    const QString label = parts.first().toLower();
    return isOriginLabel(label) ? label + kFolderOriginSuffix : QString();
}

// The pictures of system/ that every page may show (group and subscription icons and the like).
bool isSharedPicture(const QString &top, const QString &relative)
{
    static const QStringList kinds = {QStringLiteral("gif"),  QStringLiteral("jpg"),
                                      QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("bmp"),  QStringLiteral("ico")};
    return top == kSystem && kinds.contains(QFileInfo(relative).suffix().toLower());
}

bool mayLoad(const QString &origin, const QString &top, const QString &relative, bool byPage)
{
    if (origin == kSystem)
        return top == kSystem;
    if (isSharedPicture(top, relative))
        return true;
    if (top != kCustom)
        return false;
    const QString own = originOf(top, relative);
    // A page straight in custom/ is opened by the program only: it is the page of whichever
    // subscription was shown last.
    if (origin == kCustom)
        return own == kCustom && !byPage;
    return own == origin;
}

} // namespace

QByteArray pageSchemeName()
{
    return QByteArrayLiteral("brindle-page");
}

QUrl pageUrlForFile(const QString &dataHome, const QString &filePath)
{
    const QString file = QFileInfo(filePath).canonicalFilePath();
    if (file.isEmpty())
        return {};
    for (const QString &top : {kCustom, kSystem}) {
        const QString root = canonicalFolder(dataHome, top);
        if (!liesInside(file, root))
            continue;
        const QString relative = file.mid(root.size());
        const QString origin = originOf(top, relative);
        if (origin.isEmpty())
            return {};
        QUrl url;
        url.setScheme(QString::fromLatin1(pageSchemeName()));
        url.setHost(origin);
        url.setPath(u'/' + top + relative, QUrl::DecodedMode);
        return url;
    }
    return {};
}

QString pageFileForUrl(const QString &dataHome, const QUrl &url, const QUrl &initiator)
{
    if (!url.isValid() || url.scheme() != QLatin1String(pageSchemeName()))
        return {};
    const bool byPage = initiator.isValid() && !initiator.isEmpty();
    // A page of another origin (of ours or of the web) gets nothing.
    if (byPage &&
        (initiator.scheme() != QLatin1String(pageSchemeName()) || initiator.host() != url.host()))
        return {};
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return {};
    const qsizetype slash = path.indexOf(u'/', 1);
    const QString top = path.mid(1, slash < 0 ? -1 : slash - 1);
    if (slash < 0 || (top != kCustom && top != kSystem))
        return {};
    const QString root = canonicalFolder(dataHome, top);
    if (root.isEmpty())
        return {};
    // Canonicalising resolves "..", "." and symbolic links, so the tests below see where the
    // file really is.
    const QFileInfo file(QFileInfo(root + path.mid(slash)).canonicalFilePath());
    if (!liesInside(file.filePath(), root) || !file.isFile())
        return {};
    if (!mayLoad(url.host(), top, file.filePath().mid(root.size()), byPage))
        return {};
    return file.filePath();
}

} // namespace brindle
