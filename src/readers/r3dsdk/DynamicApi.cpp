/*
 * Fills a table of entry points from a library by name and hands them out by index, so the order
 * of the names fixes each index.
 */
#include "readers/r3dsdk/DynamicApi.h"

#include "readers/r3dsdk/DynamicLibrary.h"

#include <algorithm>

namespace pellix::R3DSDK {

DynamicApi::DynamicApi(const char* name, uint32_t options, std::vector<const char*> entryNames)
    : name_(name), options_(options), names_(std::move(entryNames)), slots_(names_.size(), nullptr)
{
}

bool DynamicApi::LoadSymbols(const DynamicLibrary& library)
{
    std::vector<std::pair<void**, const char*>> symbols;
    symbols.reserve(names_.size());
    for (size_t i = 0; i < names_.size(); ++i) {
        symbols.emplace_back(&slots_[i], names_[i]);
    }
    // Slots found before a missing name stay filled, but loaded_ is false and entry() withholds
    // them.
    loaded_ = library.getSymbols(false, symbols);
    return loaded_;
}

void DynamicApi::Reset()
{
    std::fill(slots_.begin(), slots_.end(), nullptr);
    loaded_ = false;
}

} // namespace pellix::R3DSDK
