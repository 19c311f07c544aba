/*
 * Maps each EditState to the raw name that Board.json, the sent list and replies store, back from
 * such a name, to a translated title, and to whether the maker's replies carry it. fromString
 * walks allEditStates and compares each with toString, so the two directions cannot drift apart. A
 * new state needs a case in each switch and an entry in allEditStates, or fromString never finds
 * it.
 */
#include "inbox/EditState.h"

#include <QCoreApplication>

namespace tolvan {

QString toString(EditState state)
{
    switch (state) {
    case EditState::sent: return QStringLiteral("sent");
    case EditState::received: return QStringLiteral("received");
    case EditState::accepted: return QStringLiteral("accepted");
    case EditState::declined: return QStringLiteral("declined");
    case EditState::working: return QStringLiteral("working");
    case EditState::done: return QStringLiteral("done");
    case EditState::returned: return QStringLiteral("returned");
    case EditState::confirmed: return QStringLiteral("confirmed");
    }
    // Reached only by a value outside the named cases, such as one cast from an integer; no
    // state's name is empty, so fromString never matches this.
    return {};
}

template <>
std::optional<EditState> fromString<EditState>(QStringView text)
{
    for (EditState state : allEditStates)
        if (text == toString(state))
            return state;
    // An unknown or differently cased name, such as "Done", finds no state.
    return std::nullopt;
}

QString title(EditState state)
{
    switch (state) {
    case EditState::sent: return QCoreApplication::translate("EditState", "Sent");
    case EditState::received: return QCoreApplication::translate("EditState", "New");
    case EditState::accepted: return QCoreApplication::translate("EditState", "Accepted");
    case EditState::declined: return QCoreApplication::translate("EditState", "Declined");
    case EditState::working: return QCoreApplication::translate("EditState", "In work");
    case EditState::done: return QCoreApplication::translate("EditState", "Done — please check");
    case EditState::returned: return QCoreApplication::translate("EditState", "Returned");
    case EditState::confirmed: return QCoreApplication::translate("EditState", "Closed");
    }
    return {};
}

bool isReplyState(EditState state)
{
    switch (state) {
    case EditState::received:
    case EditState::accepted:
    case EditState::declined:
    case EditState::working:
    case EditState::done: return true;
    case EditState::sent:
    case EditState::returned:
    case EditState::confirmed: return false;
    }
    // A value outside the named cases is treated like the reviewer's own states and is not
    // carried.
    return false;
}

} // namespace tolvan
