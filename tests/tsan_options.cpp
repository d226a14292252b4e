// Points ThreadSanitizer at the project's suppressions in -DZV_TSAN=ON test programs.

extern "C" const char *__tsan_default_options()
{
    return "suppressions=" ZV_TSAN_SUPPRESSIONS;
}
