#include "facetta/ViewRefreshable.h"

namespace facetta {

void WidgetRefreshTarget::refresh(RefreshAction action) {
    if (widget_.isNull()) return;
    switch (action) {
        case RefreshAction::display: widget_->update(); break;
        // Qt has no separate constraint pass: both recompute the widget's place in its layout.
        case RefreshAction::layout:
        case RefreshAction::updateConstraints: widget_->updateGeometry(); break;
    }
}

}  // namespace facetta
