#pragma once

#include "inbox/FeedbackInbox.h"

namespace tolvan {

class DictationController;

// The inbox's speech hook over the dictation controller: no text at once
// while its model is not ready, else what it recognises in the samples.
// The controller must outlive the hook (the application keeps it to the end).
FeedbackInbox::Transcriber inboxTranscriber(DictationController& dictation);

} // namespace tolvan
