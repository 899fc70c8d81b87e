#pragma once

#include "feed/delete_commands.h"
#include "platform/network_state.h"

#include <QStringList>

namespace brindle::testing {

// A computer that is never online: the start page is the local one.
class OfflineQuery : public platform::ConnectionQuery
{
public:
    platform::ConnectionState query() override { return {}; }
};

// Answers every question the same way and keeps what was asked ("title|text") and told.
class AnsweringAsker : public QuestionAsker
{
public:
    explicit AnsweringAsker(bool yes) : m_yes(yes) {}
    bool ask(const QString &title, const QString &text) override
    {
        asked << title + u'|' + text;
        return m_yes;
    }
    void tell(const QString &title, const QString &) override { told << title; }
    QStringList asked;
    QStringList told;

private:
    bool m_yes;
};

} // namespace brindle::testing
