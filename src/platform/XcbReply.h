#pragma once

#include <cstdlib>
#include <memory>

namespace tolvan {

// XCB hands out its replies, events and errors in malloc'ed memory that the
// caller gives back with free(); this owns one.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

} // namespace tolvan
