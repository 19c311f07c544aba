#include "capture/CaptureExclusions.h"

namespace tolvan::CaptureExclusions {

QSet<quint64>& windowNumbers()
{
    static QSet<quint64> numbers;
    return numbers;
}

} // namespace tolvan::CaptureExclusions
