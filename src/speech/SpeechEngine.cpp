#include "speech/SpeechEngine.h"

namespace tolvan {

SpeechEngine::~SpeechEngine() = default;

} // namespace tolvan
