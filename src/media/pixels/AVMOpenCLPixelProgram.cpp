#include "media/pixels/AVMOpenCLPixelProgram.h"

namespace pellix {

bool AVMOpenCLPixelProgram::run(AVMOpenCLKernel, const AVMPixelConversionEssence&, bool) { return false; }

bool AVMOpenCLPixelProgram::available() { return false; }

} // namespace pellix
