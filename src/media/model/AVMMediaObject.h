// Base of every media-model object: carries the object's own extent in its own time base and
// the one factory every model class goes through, so a subclass's factory yields that subclass.
#pragma once

#include "base/Object.h"
#include "media/time/AVMTimeRange.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace pellix {

class AVMMediaObject : public Object, public std::enable_shared_from_this<AVMMediaObject> {
public:
    AVMMediaObject() = default;
    ~AVMMediaObject() override = default;
    AVMMediaObject(const AVMMediaObject&) = delete;
    AVMMediaObject& operator=(const AVMMediaObject&) = delete;

    // Makes a T (constructed from args) and gives it the range as a factory-built object:
    // AVMMediaObject sets naturalTimeRange, AVMPlayableMediaObject also playbackTimeRange.
    //   auto track = AVMMediaObject::mediaObjectWithTimeRange<AVMAssetTrack>(range, asset);
    template <class T = AVMMediaObject, class... Args>
    static std::shared_ptr<T> mediaObjectWithTimeRange(const AVMTimeRange& range, Args&&... args)
    {
        static_assert(std::is_base_of_v<AVMMediaObject, T>, "media objects derive from AVMMediaObject");
        auto object = std::make_shared<T>(std::forward<Args>(args)...);
        static_cast<AVMMediaObject&>(*object).adoptFactoryTimeRange(range);
        return object;
    }

    const AVMTimeRange& naturalTimeRange() const { return naturalTimeRange_; }
    void setNaturalTimeRange(const AVMTimeRange& range) { naturalTimeRange_ = range; }

protected:
    // What the factory does with the range; subclasses extend it (calling up) to derive more.
    virtual void adoptFactoryTimeRange(const AVMTimeRange& range);

private:
    AVMTimeRange naturalTimeRange_;
};

} // namespace pellix
