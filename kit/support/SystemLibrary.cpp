/*
 * Opens the library with all its symbols bound at once, and looks names up only if that succeeded,
 * since glibc's dlsym takes a null handle for the whole program.
 */
#include "SystemLibrary.h"

#include <dlfcn.h>

namespace kit {

SystemLibrary::SystemLibrary(const char* soname) : fHandle(dlopen(soname, RTLD_NOW | RTLD_LOCAL))
{
}

void* SystemLibrary::Symbol(const char* name) const
{
	return fHandle ? dlsym(fHandle, name) : nullptr;
}

} // namespace kit
