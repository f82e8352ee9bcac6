// Export and calling-convention markers for the libraries' C entries.
#pragma once

#if defined(_WIN32)
#define ZEV_EXPORT extern "C" __declspec(dllexport)
#define ZEV_STDCALL __stdcall
#else
#define ZEV_EXPORT extern "C" __attribute__((visibility("default")))
#define ZEV_STDCALL
#endif
