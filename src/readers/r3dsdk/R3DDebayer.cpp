/*
 * Ties each debayer tag to its API group and compiles the job's two library calls for both. A
 * job's tag alone picks the group its calls go to.
 */
#include "readers/r3dsdk/R3DDebayer.h"

namespace pellix::R3DSDK {

template <>
DynamicApi& debayerGroup<CudaTag>()
{
    return g_dl_REDCuda();
}

template <>
DynamicApi& debayerGroup<OpenCLTag>()
{
    return g_dl_REDCL();
}

template <class Tag>
size_t DebayerJobLayout<Tag>::ResultFrameSize(const DebayerJobLayout* job)
{
    using Fn = size_t (*)(const DebayerJobLayout*);
    const auto fn = debayerGroup<Tag>().template entry<Fn>(DebayerEntry::ResultFrameSize);
    return fn && job ? fn(job) : 0;
}

template <class Tag>
void DebayerJobLayout<Tag>::completeAsync()
{
    using Fn = void (*)(DebayerJobLayout*);
    if (const auto fn = debayerGroup<Tag>().template entry<Fn>(DebayerEntry::CompleteAsync)) {
        fn(this);
    }
}

// The member bodies are visible only here, so other sources link against these instantiations.
template struct DebayerJobLayout<CudaTag>;
template struct DebayerJobLayout<OpenCLTag>;

} // namespace pellix::R3DSDK
