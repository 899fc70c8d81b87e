#pragma once

#include <QString>

namespace brindle {

class NewsTreeController;

// The two message boxes the delete commands need; the window shows them, tests record them.
class QuestionAsker
{
public:
    virtual ~QuestionAsker() = default;
    // A question with Yes and No buttons, No as the default; true only for Yes.
    virtual bool ask(const QString &title, const QString &text) = 0;
    // "Save your changes?", the same with Yes as the default: Enter keeps what was edited.
    virtual bool askToSave(const QString &title, const QString &text) { return ask(title, text); }
    // A message with an information icon and an OK button.
    virtual void tell(const QString &title, const QString &text) = 0;
};

enum class DeleteOutcome
{
    Deleted,
    Declined,      // the question was answered with anything but Yes
    Refused,       // the default group: the refusal was shown
    NotApplicable, // nothing selected, or a node of the wrong kind: nothing was asked
};

struct DeleteResult
{
    DeleteOutcome outcome = DeleteOutcome::NotApplicable;
    // After a deleted subscription the window shows the about page and enables "Update ALL
    // Subscriptions" only while this is true. Filled for every outcome.
    bool subscriptionsRemain = false;
};

// Deletes the selected subscription after asking: unlists it, empties its content folder,
// removes its node with its items and recounts its group's title.
DeleteResult DELETE_Subscription(NewsTreeController &controller, QuestionAsker &asker);

// Deletes the selected group after asking, moving its subscriptions to the default group in
// list order. The default group is refused with a message.
DeleteResult DELETE_Group(NewsTreeController &controller, QuestionAsker &asker);

// The questions and the refusal, as shown.
QString deleteSubscriptionQuestion(const QString &title);
QString deleteGroupQuestion(const QString &groupText);
QString defaultGroupRefusal();

} // namespace brindle
