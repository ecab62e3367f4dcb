/*
 * Calls the card through a table of optional entries; a missing entry yields 0, false or
 * kAcceleratedNotAvailable, or leaves an argument as it was. Static calls need just the table,
 * while calls on an object also need the handle that the constructor creates and the destructor
 * releases. A decode copies the caller's jobs into one heap batch and hands it to the library.
 * RocketDecodeCallback then passes each original job back to its caller and counts the batch down
 * until it can be freed.
 */
#include "readers/r3dsdk/RedRocket.h"

#include "readers/r3dsdk/Clip.h"
#include "readers/r3dsdk/Metadata.h"
#include "readers/r3dsdk/R3DApiGroups.h"
#include "readers/r3dsdk/StringTransfer.h"

#include <atomic>
#include <memory>
#include <vector>

namespace pellix::R3DSDK {

namespace {

// The copies of one batch, made as one array for the library. Each copy's callerData names the
// batch; the completion of the last copy releases it.
struct RocketBatch {
    // The count starts at the number of copies and is atomic, because completions may arrive on
    // different threads.
    explicit RocketBatch(size_t count) : copies(count), remaining(count) {}
    std::vector<RocketDecodeJobRecord> copies;
    std::atomic<size_t> remaining;
};

// The record's callback slot gets RocketDecodeCallback instead of the job's own callback. The
// job's address travels in privateData, so the caller gets its own job back and not the copy.
RocketDecodeJobRecord libraryJob(RocketDecodeJob& job, RocketBatch* batch)
{
    auto record = libraryFrameJob<RocketDecodeJobRecord>(job);
    record.callback = &RocketDecodeCallback;
    record.privateData = &job;
    record.bytesPerRow = job.bytesPerRow;
    record.callerData = batch;
    return record;
}

uint32_t packedVersion(size_t index)
{
    const auto fn = g_rocket().entry<PackedVersionFn>(index);
    return fn ? fn() : 0;
}

} // namespace

// Each construction asks the library for all four minimums; a missing entry is unpacked from 0.
RocketInfo::RocketInfo()
    : minimumDriver(RocketVersion::unpacked(GetMinimumRocketDriverVersion())),
      minimumFirmware(RocketVersion::unpacked(GetMinimumRocketFirmwareVersion())),
      minimumXDriver(RocketVersion::unpacked(GetMinimumRocketXDriverVersion())),
      minimumXFirmware(RocketVersion::unpacked(GetMinimumRocketXFirmwareVersion()))
{
}

uint32_t RocketInfo::GetMinimumRocketDriverVersion()
{
    return packedVersion(RocketEntry::MinimumDriver);
}

uint32_t RocketInfo::GetMinimumRocketFirmwareVersion()
{
    return packedVersion(RocketEntry::MinimumFirmware);
}

uint32_t RocketInfo::GetMinimumRocketXDriverVersion()
{
    return packedVersion(RocketEntry::MinimumXDriver);
}

uint32_t RocketInfo::GetMinimumRocketXFirmwareVersion()
{
    return packedVersion(RocketEntry::MinimumXFirmware);
}

VideoOutFormat::VideoOutFormat(OutputChannel channel, VideoOutPixelType type, int32_t width, int32_t height,
                               int32_t rate, const char* name, bool first, bool second, int32_t third,
                               int32_t fourth)
    : outputChannel(channel), pixelType(type), width(width), height(height),
      rate(rate), flags{uint8_t(first), uint8_t(second)}, values{third, fourth}
{
    // Without this-> the name would mean the pointer parameter, and sizeof would give the size of
    // a pointer instead of the field. A null name writes nothing.
    SafeStringCopy(this->name, sizeof this->name, name);
}

// Object calls go through here, so the library is not called with a null handle when creation
// failed or its entry is missing.
template <class Fn>
Fn RedRocket::entry(size_t index) const
{
    return handle_ ? g_rocket().entry<Fn>(index) : nullptr;
}

RedRocket::RedRocket()
{
    if (const auto create = g_rocket().entry<AsyncCreateFn>(RocketEntry::Create)) {
        handle_ = create();
    }
}

RedRocket::~RedRocket()
{
    if (const auto release = entry<HandleReleaseFn>(RocketEntry::Release)) {
        release(handle_);
    }
}

size_t RedRocket::RocketsAvailable()
{
    const auto fn = g_rocket().entry<CountFn>(RocketEntry::Available);
    return fn ? fn() : 0;
}

int RedRocket::GetRocketInfo(size_t index, RocketInfo& info)
{
    const auto fn = g_rocket().entry<RocketInfoFn>(RocketEntry::GetInfo);
    return fn ? fn(index, &info) : kAcceleratedNotAvailable;
}

int RedRocket::Open(size_t index, RocketInfo& info)
{
    const auto fn = entry<RocketOpenFn>(RocketEntry::Open);
    return fn ? fn(handle_, index, &info) : kAcceleratedNotAvailable;
}

// The handle stays set after closing; it is released in the destructor.
int RedRocket::Close()
{
    const auto fn = entry<HandleStatusFn>(RocketEntry::Close);
    return fn ? fn(handle_) : kAcceleratedNotAvailable;
}

bool RedRocket::DecodeSupportedForClip(const Clip& clip) const
{
    const auto fn = entry<RocketSupportsClipFn>(RocketEntry::DecodeSupportedForClip);
    return fn && clip.handle() && fn(handle_, clip.handle());
}

// The width is both input and result, and keeps its value when the entry is missing.
void RedRocket::AlignOutputWidth(size_t& width, VideoPixelType pixelType, bool flag)
{
    if (const auto fn = g_rocket().entry<RocketAlignFn>(RocketEntry::AlignOutputWidth)) {
        fn(&width, pixelType, flag);
    }
}

int RedRocket::Decode(RocketDecodeJob* jobs, size_t count)
{
    const auto fn = entry<RocketDecodeFn>(RocketEntry::Decode);
    if (!fn) {
        return kAcceleratedNotAvailable;
    }
    // An empty batch succeeds without any callback, but only after the entry check: without a card
    // library it still reports kAcceleratedNotAvailable.
    if (!jobs || count == 0) {
        return RRStatusOK;
    }
    auto batch = std::make_unique<RocketBatch>(count);
    for (size_t i = 0; i < count; ++i) {
        batch->copies[i] = libraryJob(jobs[i], batch.get());
    }
    const int status = fn(handle_, batch->copies.data(), count);
    // Completions may already have deleted the batch by now. Giving up the pointer does not read
    // the batch, so this order works; on any other status the unique_ptr frees it.
    if (status == RRStatusOK) {
        // The library owns the batch until the last copy reaches RocketDecodeCallback.
        (void)batch.release();
    }
    return status;
}

void RocketDecodeCallback(RocketDecodeJobRecord* copy, RedRocketStatus status)
{
    if (!copy) {
        return;
    }
    auto* caller = static_cast<RocketDecodeJob*>(copy->privateData);
    auto* batch = static_cast<RocketBatch*>(copy->callerData);
    // The caller's callback runs before this copy is counted, so the batch and its record are
    // still alive here. The job is not touched afterwards.
    if (caller && caller->callback) {
        caller->callback(caller, status);
    }
    // fetch_sub returns the value before the subtraction: with 3 copies the completions see 3, 2
    // and 1, and the one that sees 1 deletes the batch, including the record that copy points to.
    if (batch && batch->remaining.fetch_sub(1) == 1) {
        const std::unique_ptr<RocketBatch> owned(batch);
    }
}

} // namespace pellix::R3DSDK
