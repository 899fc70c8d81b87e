#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

namespace brindle {

// The kinds of activity lines; the kind picks the icon shown in front of the line.
enum LogKind : qint32
{
    LogInformation = 1,
    LogWarning = 2,
    LogError = 3,
    LogQuery = 4, // something looked for and not found
    LogDownloadStarted = 5,
    LogDownloadFinished = 6,
    LogPackageUnpacked = 7,
    LogCustom = 999, // the caller names the icon
};

struct LogLine
{
    QString text;
    QString iconKey;
};

// The recent events shown below the page view: at most 201 lines, oldest first, in memory only.
class ActivityLog : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit ActivityLog(QObject *parent = nullptr);
    // For tests: a fixed clock and locale.
    ActivityLog(Clock clock, QLocale locale, QObject *parent = nullptr);

    static constexpr int maxLines = 201;

    // Adds "ddd MMM dd - hh.mm.ss - " & text; iconKey is read only for LogCustom.
    void add(const QString &text, qint32 kind, const QString &iconKey = QString());
    void clear();

    const QVector<LogLine> &lines() const { return m_lines; }
    static QString iconKeyForKind(qint32 kind, const QString &customKey);

signals:
    // Each is sent once lines() shows its change; an add that trims the oldest line sends
    // firstLineRemoved() before lineAdded().
    void firstLineRemoved();
    void lineAdded();
    void cleared();

private:
    const QString &stampFor(const QDateTime &when);

    Clock m_clock;
    QLocale m_locale;
    QVector<LogLine> m_lines;
    // The last stamp made: an update logs several lines each second.
    qint64 m_stampDay = 0;
    int m_stampSecond = 0;
    QString m_stamp;
};

} // namespace brindle
