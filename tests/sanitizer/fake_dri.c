// Stands in for a GL driver module: it holds a block only through its own data, as
// Mesa's driver does, so the block is unreachable once the module is unloaded.
#include <stdlib.h>

void *fake_driver_block;

void fake_driver_keep(void)
{
    fake_driver_block = realloc(fake_driver_block, 128);
}
