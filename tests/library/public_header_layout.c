/* Compiled as C and C++, natively and with -m32: the static asserts in the header
 * fail the build when a record layout differs between the two ABIs. */
#include "zentrovar.h"

#ifdef __cplusplus
static_assert(alignof(StokesRecord) == 4, "StokesRecord is 4-byte aligned");
#endif

int public_header_layout_size(void)
{
    return (int)(sizeof(StokesRecord) + sizeof(PolarResult));
}
