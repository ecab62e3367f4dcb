// What a track reader is configured with: the settings dictionary its family reads by key, and
// the load's colour correction, which the track pipeline applies to every picture the reader
// hands over (a reader only picks a picture format it can be applied to; raw readers keep it). A
// caller that has only settings (or none) passes them as they are.
#pragma once

#include "base/Dictionary.h"
#include "media/io/AVMColorCorrecting.h"

#include <memory>
#include <optional>
#include <utility>

namespace pellix {

struct AVMReaderOptions {
    using ColorCorrection = std::shared_ptr<const AVMColorCorrecting>;

    AVMReaderOptions() = default;
    AVMReaderOptions(std::nullopt_t) {}
    AVMReaderOptions(Dictionary given) : settings(std::move(given)) {}
    AVMReaderOptions(std::optional<Dictionary> given) : settings(std::move(given)) {}
    AVMReaderOptions(const Dictionary* given)
    {
        if (given) {
            settings = *given;
        }
    }
    AVMReaderOptions(std::optional<Dictionary> given, ColorCorrection correction)
        : settings(std::move(given)), colorCorrection(std::move(correction))
    {
    }

    // The settings, or null when none were given.
    const Dictionary* settingsOrNull() const { return settings ? &*settings : nullptr; }
    // The settings to add to; empty ones are made when none were given.
    Dictionary& editableSettings()
    {
        if (!settings) {
            settings.emplace();
        }
        return *settings;
    }

    std::optional<Dictionary> settings;
    ColorCorrection colorCorrection;
};

} // namespace pellix
