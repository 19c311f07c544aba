#include "platform/AccessibilityTree.h"

namespace tolvan {

AccessibilityTree::~AccessibilityTree() = default;

} // namespace tolvan
