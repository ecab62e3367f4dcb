// Posters handed to the utilities' callers: a decoded picture no wider than the caller asked.
#pragma once

#include <cstdint>
#include <memory>

namespace pellix {

class AVMImage;

// The picture halved (Lanczos) until it is no wider than maximumWidth; a narrow enough picture,
// or one that cannot be scaled, comes back as it is. Null stays null.
std::shared_ptr<AVMImage> HDFScaledPosterImage(const std::shared_ptr<AVMImage>& image, uint64_t maximumWidth);

} // namespace pellix
