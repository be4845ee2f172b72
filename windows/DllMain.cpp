// The DLL's entry point. The library keeps no per-process or per-thread
// state, so every notification (process and thread attach and detach)
// succeeds without doing anything.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
