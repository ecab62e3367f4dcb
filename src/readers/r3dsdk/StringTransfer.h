// A string handed back by RED's decoder library: an owned, terminated copy of what it stored.
#pragma once

#include "readers/r3dsdk/R3DDecoderInterface.h"

#include <memory>

namespace pellix::R3DSDK {

class StringTransfer : public virtual IStringTransfer {
public:
    void Store(const char* text) override;
    const char* Retrieve() const override;

private:
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
};

// Copies text into a fixed field of `size` bytes, cut so that the terminating zero fits; does
// nothing for a null buffer or text or a size of 0.
void SafeStringCopy(char* buffer, size_t size, const char* text);

} // namespace pellix::R3DSDK
