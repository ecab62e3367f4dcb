// The ordered key-value store the SDK hands RED's decoder library at every initialise call.
#pragma once

#include "readers/r3dsdk/R3DDecoderInterface.h"

#include <map>

namespace pellix::R3DSDK {

class KeyValueStore : public virtual IKeyValueStore {
public:
    void AddPointer(uint64_t key, const void* value) override;
    void AddUint64(uint64_t key, uint64_t value) override;
    bool Exists(uint64_t key) const override;
    const void* GetPointer(uint64_t key) const override;
    uint64_t GetUint64(uint64_t key) const override;
    void Dump() const override;
    void Reset();

private:
    std::map<uint64_t, uint64_t> values_;
};

// The process's one store.
KeyValueStore& gSTORE();

} // namespace pellix::R3DSDK
