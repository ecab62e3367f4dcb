// What RED's CUDA and OpenCL debayers share: a handle made from the host's API table, debayer jobs
// made and released by the library, and processing on a device and queue of the host's. Every call
// forwards to the debayer's group; while it is not bound nothing is called.
#pragma once

#include "readers/r3dsdk/R3DAcceleratedInterface.h"
#include "readers/r3dsdk/R3DApiGroups.h"

namespace pellix::R3DSDK {

// The group of the debayer whose jobs carry Tag.
template <class Tag>
DynamicApi& debayerGroup();

template <class Device, class Api, class Tag>
class R3DDebayer {
public:
    using Job = DebayerJobLayout<Tag>;
    using Entries = DebayerEntries<Device, Api, Job>;

    R3DDebayer(const R3DDebayer&) = delete;
    R3DDebayer& operator=(const R3DDebayer&) = delete;

    bool available() const { return handle_ != nullptr; }
    Job* createDebayerJob()
    {
        const auto fn = entry<typename Entries::CreateJob>(DebayerEntry::CreateDebayerJob);
        return fn ? fn(handle_) : nullptr;
    }
    void releaseDebayerJob(Job* job)
    {
        if (const auto fn = entry<typename Entries::ReleaseJob>(DebayerEntry::ReleaseDebayerJob); fn && job) {
            fn(handle_, job);
        }
    }
    int process(Device device, void* queue, Job* job, int& error)
    {
        return run(DebayerEntry::Process, device, queue, job, error);
    }
    int processAsync(Device device, void* queue, Job* job, int& error)
    {
        return run(DebayerEntry::ProcessAsync, device, queue, job, error);
    }
    int checkCompatibility(Device device, void* queue, int& error)
    {
        const auto fn = entry<typename Entries::Check>(DebayerEntry::CheckCompatibility);
        return fn ? fn(handle_, device, queue, &error) : kAcceleratedNotAvailable;
    }

protected:
    R3DDebayer(Api& api, const char* text)
    {
        if (const auto create =
                    debayerGroup<Tag>().template entry<typename Entries::Create>(DebayerEntry::Create)) {
            handle_ = create(&api, text);
        }
    }
    ~R3DDebayer()
    {
        if (const auto release = entry<HandleReleaseFn>(DebayerEntry::Release)) {
            release(handle_);
        }
    }

private:
    template <class Fn>
    Fn entry(size_t index) const
    {
        return handle_ ? debayerGroup<Tag>().template entry<Fn>(index) : nullptr;
    }
    int run(size_t index, Device device, void* queue, Job* job, int& error)
    {
        const auto fn = entry<typename Entries::Process>(index);
        return fn ? fn(handle_, device, queue, job, &error) : kAcceleratedNotAvailable;
    }

    void* handle_ = nullptr;
};

} // namespace pellix::R3DSDK
