#include "screens/pieces.hpp"

namespace tarnel::screens {

// The pane is not drawn yet: it takes no rows, and while it is open the
// list window stands in for the detail section.
std::int64_t paneBudget(const monitor::model&, const monitor::Visible&) { return 0; }

}  // namespace tarnel::screens
