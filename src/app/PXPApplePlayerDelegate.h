// What the application's platform media player asks of the application: the view that shows its
// picture, and the notice that the picture is ready.
#pragma once

namespace pellix {

class PXPApplePlayer;
class PXPApplePlayerView;

class PXPApplePlayerDelegate {
public:
    virtual ~PXPApplePlayerDelegate() = default;
    // Null when there is no view (the picture is then not shown).
    virtual PXPApplePlayerView* playerView() = 0;
    virtual void playbackMechanismsSuccessfullyBuiltForPlayer(PXPApplePlayer& player) = 0;
};

} // namespace pellix
