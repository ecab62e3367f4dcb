/*
 * Keeps pointers and integers in one map of 64-bit values, so a pointer added under a key can also
 * be read as a number. Adding under an existing key replaces its value.
 */
#include "readers/r3dsdk/KeyValueStore.h"

#include "readers/r3dsdk/R3DImmortal.h"
#include "readers/r3dsdk/R3DLog.h"

namespace pellix::R3DSDK {

void KeyValueStore::AddPointer(uint64_t key, const void* value)
{
    AddUint64(key, uint64_t(reinterpret_cast<uintptr_t>(value)));
}

void KeyValueStore::AddUint64(uint64_t key, uint64_t value)
{
    values_[key] = value;
}

bool KeyValueStore::Exists(uint64_t key) const
{
    return values_.count(key) != 0;
}

const void* KeyValueStore::GetPointer(uint64_t key) const
{
    return reinterpret_cast<const void*>(uintptr_t(GetUint64(key)));
}

uint64_t KeyValueStore::GetUint64(uint64_t key) const
{
    const auto found = values_.find(key);
    // A missing key reads as 0, and as null through GetPointer; only Exists tells it from a stored
    // 0.
    return found == values_.end() ? 0 : found->second;
}

void KeyValueStore::Dump() const
{
    for (const auto& [key, value] : values_) {
        LOG("\tkey = %llu, value = 0x%llX\n", static_cast<unsigned long long>(key),
            static_cast<unsigned long long>(value));
    }
}

void KeyValueStore::Reset()
{
    values_.clear();
}

KeyValueStore& gSTORE()
{
    // Constructed once, on the first call, even when several threads make it together.
    static R3DImmortal<KeyValueStore> store;
    return store.get();
}

} // namespace pellix::R3DSDK
