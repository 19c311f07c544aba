#include "voice/SpeechEngine.h"

namespace tolvan {

SpeechEngine::~SpeechEngine() = default;

} // namespace tolvan
