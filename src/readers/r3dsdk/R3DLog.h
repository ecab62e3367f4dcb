// The loader's log: a line on standard output, only while the store's log level (key 0) is 255.
#pragma once

namespace pellix::R3DSDK {

void LOG(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace pellix::R3DSDK
