/*
 * Keeps the single installed poll in one global; a destroyed poll clears it only when that poll is
 * still the installed one.
 */
#include "app/MailboxPoll.h"

namespace tolvan {
namespace {

MailboxPoll* s_installed = nullptr;

} // namespace

MailboxPoll::~MailboxPoll()
{
    if (s_installed == this)
        s_installed = nullptr;
}

void MailboxPoll::install(MailboxPoll* poll)
{
    s_installed = poll;
}

MailboxPoll* MailboxPoll::installed()
{
    return s_installed;
}

} // namespace tolvan
