/*
 * Picks a reader family by trying rules in a fixed order, where the first match wins and the
 * ffmpeg family is the fallback. Families are looked up by utility name, and a null utility
 * matches none.
 */
#include "app/PXPPlayerChoice.h"

#include "readers/ReaderFamilies.h"

namespace pellix {

namespace {

bool isFrameFolderUtility(const HDFUtility* utility)
{
    return utility && utility->readsFrameFolders();
}

const ReaderFamily* familyOf(const HDFUtility* utility)
{
    return utility ? ReaderFamilies::recognisedBy(utility->name()) : nullptr;
}

} // namespace

const ReaderFamily* PXPPlayerChoice::readerFamily(const HDFUtility* playbackUtility,
                                                  const HDFUtility* mediaUtility, bool hasColorTransformer)
{
    // A frame folder is settled here: without a folder family the result is null and never the
    // ffmpeg fallback.
    if (isFrameFolderUtility(playbackUtility)) {
        const ReaderFamily* folders = familyOf(playbackUtility);
        return folders && folders->readsFolders ? folders : nullptr;
    }
    if (const ReaderFamily* camera = familyOf(mediaUtility);
        camera && !camera->readsFolders && !camera->isPlaybackEngine)
        return camera;
    // An engine whose route needs a colour transformer is passed over when there is none, and the
    // clip falls to ffmpeg.
    if (const ReaderFamily* engine = familyOf(playbackUtility);
        engine && engine->isPlaybackEngine && (hasColorTransformer || !engine->route.needsColorTransformer))
        return engine;
    return &ReaderFamilies::of(ReaderFamilyID::ffmpeg);
}

HDFUtilityRef PXPPlayerChoice::playbackUtilityFor(HDFUtilityRef playbackUtility,
                                                  const HDFUtilityRef& mediaUtility)
{
    if (!playbackUtility && isFrameFolderUtility(mediaUtility.get()))
        return mediaUtility;
    return playbackUtility;
}

int PXPPlayerChoice::routeNumber(const ReaderFamily* family)
{
    return family ? static_cast<int>(family->id) : 3;
}

} // namespace pellix
