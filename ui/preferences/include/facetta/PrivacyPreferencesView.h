#pragma once

#include <functional>

namespace facetta {

// What the privacy pane's controller asks of its widget.
class PrivacyPreferencesView {
public:
    enum class Control { blockAds, blockMaliciousWebsites, blockTracking, killSwitch, passLAN };

    virtual ~PrivacyPreferencesView() = default;

    virtual bool isOn(Control control) const = 0;
    virtual void setOn(Control control, bool on) = 0;
    virtual void setEnabled(Control control, bool enabled) = 0;
    // The control with its description.
    virtual void setHidden(Control control, bool hidden) = 0;
    virtual void setRestrictionNoteHidden(bool hidden) = 0;
    // Grows the LAN row in from its top-left corner, or shrinks it away; the completion runs when
    // the row rests in the wanted state (at once when it already does). Asking again for the state
    // a running animation heads to adds the completion to it.
    virtual void animateLANRow(bool hidden, std::function<void()> completion) = 0;
};

}  // namespace facetta
