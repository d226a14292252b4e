// Linked into every program of a -DZV_SANITIZE=ON build: GL driver modules (anything
// opened from a "dri/" folder, Mesa's swrast_dri.so here) stay loaded until the process
// ends. Mesa unloads its driver when the X connection closes, before the leak check runs
// at exit; what the driver keeps would then be reported from an unknown module, which no
// suppression can name. Kept loaded, its memory stays reachable or is suppressed by name.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

typedef void *(*dlopen_fn)(const char *, int);

// Exported from the program, so it stands before the C library's (and the sanitizer's)
// for every module; the call goes on to the next one in line.
__attribute__((visibility("default"))) void *dlopen(const char *file, int mode)
{
    const dlopen_fn next = (dlopen_fn)dlsym(RTLD_NEXT, "dlopen");
    if (file && strstr(file, "/dri/"))
        mode |= RTLD_NODELETE;
    return next(file, mode);
}
