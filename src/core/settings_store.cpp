/*
 * Routes every call to one of two HiveDatabase objects, one per hive, after checking the key path
 * and case-folding it and the value name to UTF-8. Lookups use only the folded forms, and writes
 * also pass the original spelling. A path with an empty name or an outer backslash never reaches a
 * database: reads return an empty StoreValue, writes and deletions do nothing, and creations and
 * moves return false. The folded forms live in the member buffers m_path and m_name, so a
 * reference from foldedUtf8 stays valid only until the next fold into the same buffer.
 */
#include "core/settings_store.h"

#include "core/hive_database.h"
#include "core/item_table.h"

#include <QFileInfo>
#include <QStringList>

namespace brindle {
namespace {

// Names are looked up case-folded, which makes every comparison a byte comparison; the spelling
// goes along with writes only. The buffer is reused from call to call: start-up reads hundreds
// of thousands of values.
const QByteArray &foldedUtf8(const QString &name, QByteArray &buffer)
{
    // Sized for the ASCII case, one byte per UTF-16 unit; for example "Multi User" becomes "multi
    // user".
    buffer.resize(name.size());
    char *out = buffer.data();
    for (const QChar ch : name) {
        const char16_t u = ch.unicode();
        if (u >= 0x80) {
            // Any non-ASCII unit discards the partial result and folds the whole name with Qt's
            // full Unicode case folding, so the buffer's length then follows the UTF-8 bytes.
            buffer = name.toCaseFolded().toUtf8();
            return buffer;
        }
        *out++ = static_cast<char>(u >= u'A' && u <= u'Z' ? u + 32 : u);
    }
    return buffer;
}

// A key path names keys joined by single backslashes: no empty name, no backslash at either
// end. The empty path is the hive's root.
bool isValidKeyPath(const QByteArray &path)
{
    // The empty root path passes here; CreateKey and DeleteKey refuse it themselves.
    if (path.isEmpty())
        return true;
    return !path.startsWith('\\') && !path.endsWith('\\') && !path.contains("\\\\");
}

} // namespace

SettingsStore::SettingsStore(const QString &localMachineFile, const QString &currentUserFile)
    : m_localMachine(std::make_unique<HiveDatabase>(localMachineFile)),
      m_currentUser(std::make_unique<HiveDatabase>(currentUserFile))
{}

// Defaulted here, where hive_database.h is included, so the unique_ptr members are destroyed while
// HiveDatabase is a complete type.
SettingsStore::~SettingsStore() = default;

HiveDatabase &SettingsStore::database(Hive hive)
{
    // Any value other than LocalMachine selects the current-user database.
    return hive == Hive::LocalMachine ? *m_localMachine : *m_currentUser;
}

void SettingsStore::setStrings(Hive hive, const QString &keyPath,
                               const QList<QPair<QString, QString>> &namesAndTexts)
{
    const QByteArray &path = foldedUtf8(keyPath, m_path);
    if (!isValidKeyPath(path))
        return;
    std::vector<HiveDatabase::NamedText> values;
    values.reserve(std::size_t(namesAndTexts.size()));
    for (const auto &[name, text] : namesAndTexts) {
        // Each name gets a fresh buffer rather than the shared m_name, which the next iteration
        // would overwrite.
        QByteArray folded;
        values.push_back({foldedUtf8(name, folded), name.toUtf8(), text});
    }
    database(hive).setStrings(path, values);
}

void SettingsStore::beginBatch(Hive hive)
{
    database(hive).beginBatch();
}

bool SettingsStore::endBatch(Hive hive)
{
    return database(hive).endBatch();
}

void SettingsStore::abandonBatch(Hive hive)
{
    database(hive).abandonBatch();
}

bool SettingsStore::isAvailable(Hive hive)
{
    return database(hive).isAvailable();
}

qint64 SettingsStore::dataVersion(Hive hive)
{
    return database(hive).dataVersion();
}

void SettingsStore::waitForCheckpoint(Hive hive)
{
    database(hive).waitForCheckpoint();
}

QStringList SettingsStore::unreadableFiles()
{
    QStringList files;
    for (HiveDatabase *database : {m_localMachine.get(), m_currentUser.get()}) {
        const QFileInfo file(database->fileName());
        // isSymLink catches a link whose target is missing, which exists() reports as absent; a
        // file that is simply missing is not listed.
        if ((file.exists() || file.isSymLink()) && !database->isAvailable())
            files << database->fileName();
    }
    return files;
}

ItemTable &SettingsStore::items(Hive hive)
{
    return database(hive).items();
}

QStringList SettingsStore::takeUpgradeNotes()
{
    QStringList notes;
    for (HiveDatabase *database : {m_localMachine.get(), m_currentUser.get()}) {
        // Each note is cleared once it is taken, so a second call does not return it again.
        if (QFileInfo::exists(database->fileName()) && database->isAvailable() &&
            !database->upgradeNote().isEmpty()) {
            notes << database->upgradeNote();
            database->clearUpgradeNote();
        }
    }
    return notes;
}

QString SettingsStore::openFailure(const QString &fileName) const
{
    // Matched by exact file name; an unknown name gives an empty string.
    for (const HiveDatabase *database : {m_localMachine.get(), m_currentUser.get()}) {
        if (database->fileName() == fileName)
            return database->openFailure();
    }
    return QString();
}

void SettingsStore::setFailureHandler(const FailureHandler &handler)
{
    m_localMachine->setFailureHandler(handler);
    m_currentUser->setFailureHandler(handler);
}

StoreValue SettingsStore::GetValue(Hive hive, const QString &keyPath, const QString &valueName)
{
    // The path and the name fold into different buffers, so both references stay valid for the
    // database call.
    const QByteArray &path = foldedUtf8(keyPath, m_path);
    if (!isValidKeyPath(path))
        return {};
    return database(hive).getValue(path, foldedUtf8(valueName, m_name));
}

void SettingsStore::SetValue(Hive hive, const QString &keyPath, const QString &valueName,
                             const QVariant &value, int valueType)
{
    const QByteArray &path = foldedUtf8(keyPath, m_path);
    if (!isValidKeyPath(path))
        return;
    if (valueType == TypeString) {
        database(hive).setString(path, foldedUtf8(valueName, m_name), valueName.toUtf8(),
                                 toStoredText(value));
    } else if (valueType == TypeNumber) {
        // When toStoredNumber gives no number, the write is skipped and the old value stays; a
        // valueType other than TypeString or TypeNumber writes nothing.
        if (const std::optional<qint32> number = toStoredNumber(value))
            database(hive).setNumber(path, foldedUtf8(valueName, m_name), valueName.toUtf8(),
                                     *number);
    }
}

bool SettingsStore::CreateKey(Hive hive, const QString &keyPath)
{
    const QByteArray &path = foldedUtf8(keyPath, m_path);
    return !path.isEmpty() && isValidKeyPath(path) &&
           database(hive).createKey(path, keyPath.toUtf8());
}

void SettingsStore::DeleteKey(Hive hive, const QString &keyPath)
{
    const QByteArray &path = foldedUtf8(keyPath, m_path);
    if (!path.isEmpty() && isValidKeyPath(path))
        database(hive).deleteKey(path);
}

bool SettingsStore::MoveKey(Hive hive, const QString &keyPath, const QString &newPath)
{
    // A copy, not a reference: the next line folds into the same m_path buffer and would overwrite
    // it.
    const QByteArray from = foldedUtf8(keyPath, m_path);
    const QByteArray to = foldedUtf8(newPath, m_path);
    return isValidKeyPath(from) && isValidKeyPath(to) &&
           database(hive).moveKey(from, to, newPath.toUtf8());
}

void SettingsStore::DeleteValue(Hive hive, const QString &keyPath, const QString &valueName)
{
    const QByteArray &path = foldedUtf8(keyPath, m_path);
    if (isValidKeyPath(path))
        database(hive).deleteValue(path, foldedUtf8(valueName, m_name));
}

} // namespace brindle
