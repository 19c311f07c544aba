#include "capture/ElementChainSource.h"

namespace tolvan {

ElementChainSource::~ElementChainSource() = default;

} // namespace tolvan
