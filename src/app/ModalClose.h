#pragma once

namespace tolvan::ModalClose {

// The result a dialog ends with when a key closes it: no button of a
// message box or a dialog button box answers with it, so the dialog's owner
// sees that nobody chose anything.
inline constexpr int abortedCode = -1;

// Ends every modal window the program shows (the topmost first) without an
// answer, so that a forgotten dialog never blocks a key's work: a dialog
// ends through done(abortedCode) and leaves its exec(), any other modal
// window is hidden. Logs "trigger over a modal alert → closing it" once when
// there was one. Returns whether there was one. Main thread.
bool closeAll();

} // namespace tolvan::ModalClose
