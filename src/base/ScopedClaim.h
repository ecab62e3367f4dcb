// A claim on a busy flag (such as "a search is in progress"): taken only when the flag was clear,
// and cleared again when the claim ends, on every path out of the scope that holds it. A claim can
// be moved into work that finishes later, which then ends it.
#pragma once

#include <atomic>
#include <utility>

namespace pellix {

class ScopedClaim {
public:
    ScopedClaim() = default;
    // Holds the claim only when `flag` was clear; the flag is then set until the claim ends.
    static ScopedClaim tryClaim(std::atomic<bool>& flag)
    {
        return ScopedClaim(flag.exchange(true) ? nullptr : &flag);
    }
    ScopedClaim(ScopedClaim&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
    ScopedClaim& operator=(ScopedClaim&& other) noexcept
    {
        if (this != &other) {
            release();
            flag_ = std::exchange(other.flag_, nullptr);
        }
        return *this;
    }
    ScopedClaim(const ScopedClaim&) = delete;
    ScopedClaim& operator=(const ScopedClaim&) = delete;
    ~ScopedClaim() { release(); }

    bool held() const { return flag_ != nullptr; }
    explicit operator bool() const { return held(); }
    // Leaves the flag set: the work the claim was handed on to clears it when it ends.
    void handOver() { flag_ = nullptr; }
    // Clears the flag now (once).
    void release()
    {
        if (auto* flag = std::exchange(flag_, nullptr))
            flag->store(false);
    }

private:
    explicit ScopedClaim(std::atomic<bool>* flag) : flag_(flag) {}
    std::atomic<bool>* flag_ = nullptr;
};

} // namespace pellix
