#include "mailbox/MailboxFailure.h"

#include <QCoreApplication>

namespace tolvan::Mailbox {

QString Failure::message() const
{
    if (code == u"bad_token")
        return QCoreApplication::translate("Mailbox", "The invite is no longer valid: ask for a new link.");
    if (code == u"wrong_sender")
        return QCoreApplication::translate("Mailbox", "Another person already used this invite: ask for a new link.");
    if (code == u"too_big")
        return QCoreApplication::translate("Mailbox", "The package is too big: at most 25 MB.");
    if (code == u"too_many")
        return QCoreApplication::translate("Mailbox", "Too many packages today with this invite. Try again tomorrow.");
    if (code == u"inbox_full")
        return QCoreApplication::translate("Mailbox", "The recipient's inbox is full. Ask them to open Tolvan.");
    if (code == u"offline")
        return QCoreApplication::translate(
            "Mailbox", "Could not reach Tolvan's mailbox. Check the internet connection, or save the edits as a file.");
    if (code == u"busy")
        return QCoreApplication::translate("Mailbox", "Tolvan's mailbox is busy right now. Try again in a minute.");
    if (code == u"feedback_off")
        return QCoreApplication::translate("Mailbox",
                                           "The developer's mailbox is not taking feedback right now. Try again later.");
    return QCoreApplication::translate("Mailbox", "The mailbox refused the edits (%1).").arg(code);
}

QString Failure::caseName() const
{
    return QStringLiteral("failure(%1, %2)").arg(status).arg(code);
}

QString Error::message() const
{
    switch (kind) {
    case Kind::failure: return failure.message();
    case Kind::noKeys:
        return QCoreApplication::translate("Mailbox", "Tolvan could not make its keys: the keyring refused.");
    case Kind::signing: return QCoreApplication::translate("Mailbox", "Could not sign the request to the mailbox.");
    case Kind::encoding:
        return QCoreApplication::translate("Mailbox", "The mailbox's answer or the request could not be read or written.");
    }
    return failure.message();
}

QString Error::caseName() const
{
    switch (kind) {
    case Kind::failure: return failure.caseName();
    case Kind::noKeys: return QStringLiteral("noKeys");
    case Kind::signing: return QStringLiteral("signing");
    case Kind::encoding: return QStringLiteral("encoding");
    }
    return failure.caseName();
}

} // namespace tolvan::Mailbox
