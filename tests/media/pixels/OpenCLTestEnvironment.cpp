#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The machines that run the tests have no GPU: the OpenCL CPU device stands in for one.
class OpenCLCPUDeviceEnvironment : public ::testing::Environment {
public:
    void SetUp() override { setenv("PELLIX_OPENCL_CPU_DEVICE", "1", 0); }
};

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new OpenCLCPUDeviceEnvironment);

} // namespace
