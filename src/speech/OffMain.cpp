#include "speech/OffMain.h"

namespace tolvan {

QThreadPool& offMainPool()
{
    // Never destroyed: its destructor would wait for work that overran its
    // limit, and such work may never return.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(8);
        return made;
    }();
    return *pool;
}

} // namespace tolvan
