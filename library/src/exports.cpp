// The library's C interface: argument checks, the device table lock, dispatch.

#include "zentrovar.h"

#include "librarylog.h"
#include "polarconversion.h"

extern "C" {

int openLog(const char *dir)
{
    if (!zv::setupLog(dir))
        return -1;
    zv::logInfo("start polarimeter log system");
    return 0;
}

int releaseDev(void)
{
    zv::logInfo("exit polarimeter dll");
    zv::closeLog();
    return 0;
}

void caculatePolarData(const StokesRecord *in, PolarResult *out)
{
    if (!in || !out)
        return;
    zv::convertStokesToPolar(*in, *out);
}

}  // extern "C"
